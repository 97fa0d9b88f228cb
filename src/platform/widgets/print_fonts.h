// Printer and page fonts by the face names the reports and their settings use.
#pragma once
#include <QFont>
#include <QString>

#include "platform/grid_types.h"

// The installed family that prints a face: 宋体 (and its usual spellings) as
// the serif AR PL UMing, a face that fontconfig does not have as WenQuanYi
// Micro Hei, any other face as itself. The program, the tests, the tools and
// the benchmarks all take their fonts through here.
QString MapFontFace(const QString& face);

// The Qt font of a grid font: family mapped, pixel size the character height
// in logical units (the default height when it is 0).
QFont PrintQFont(const GridFontSpec& font);
