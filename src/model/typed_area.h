// What a building area typed into the project overview may be.
#pragma once
#include <string>
#include <string_view>

// A building area typed: a number, its unit in square metres after it if
// written ("1260", "120.5平方米", " 88 m2", "1200M2", "1200平米", "1200(m2)"),
// and then a note ("1200㎡(地上)", "1200平方米、地上", "1200平方米/栋"); or a
// number and a note in words or brackets ("1200 地上", "1200（含地下室）");
// or nothing at all. What makes the number another figure is refused, naming
// it as typed: a sign or word before it or after it ("-1200", "1.2万",
// "1 000"), a unit other than square metres ("1200ha", "1200 sqft",
// "1200米"), a sign of arithmetic before a figure, right after the number or
// after the unit ("30x40", "600㎡×2", "1200㎡+300㎡", "1200m2-5"), or a sum or
// product of figures further on in a note, outside brackets ("600㎡ 地上×2";
// "1200㎡（地上900+地下300）" is a note). Full-width forms read as their
// ASCII forms.
struct TypedArea {
    std::string fault;  // empty when the text is an area; else why not
    // What the project keeps: the figure and its unit in their ASCII forms,
    // the note as typed.
    std::string text;
    bool ok() const { return fault.empty(); }
};
TypedArea ReadTypedArea(std::string_view typed);
