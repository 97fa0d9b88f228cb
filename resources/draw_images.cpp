// Draws the program's own images into resources/images. Not part of the build:
//   g++ -std=c++20 -fPIC draw_images.cpp -o draw_images $(pkg-config --cflags --libs Qt6Gui)
//   ./draw_images images && convert -delay 8 -loop 0 images/logo_frames/f*.png images/wnlogo.gif
//   rm -r images/logo_frames
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QDir>
#include <QFont>
#include <cmath>

// Holds the output folder from the first argument; Save joins it with each file name, so main must
// set it before any image is saved.
static QString out;
// The transparent fill leaves every pixel a painter does not touch see-through in the saved PNG.
static QImage Blank(int w, int h) { QImage i(w, h, QImage::Format_ARGB32); i.fill(Qt::transparent); return i; }
static void Save(const QImage& i, const QString& name) { i.save(out + "/" + name); }

// The size is set in pixels, not points, so glyph sizes on these fixed canvases do not depend on
// screen resolution.
static QFont Cjk(int px, bool bold = false) { QFont f("WenQuanYi Micro Hei"); f.setPixelSize(px); f.setBold(bold); return f; }

// ---- small icons (16 x 16 canvas) ----
static void Page(QPainter& p, QColor fold = QColor(200,200,200)) {
    // The outline cuts the top-right corner from (10,1) to (13,4); the grey triangle drawn next
    // fills that cut as a folded corner.
    QPainterPath path; path.moveTo(3,1); path.lineTo(10,1); path.lineTo(13,4); path.lineTo(13,14); path.lineTo(3,14); path.closeSubpath();
    p.setPen(QColor(90,90,90)); p.setBrush(Qt::white); p.drawPath(path);
    p.setBrush(fold); p.drawPolygon(QPolygon({QPoint(10,1),QPoint(10,4),QPoint(13,4)}));
}
// The tick of the pane trees: a checked box.
static void Tick(QPainter& p) {
    // Antialiasing is on only for the tick stroke and is switched off afterwards whatever it was
    // before; in the strips, the save and restore around each image bring the earlier setting
    // back.
    p.setPen(QColor(70,70,70)); p.setBrush(Qt::white); p.drawRect(2,2,11,11);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0,140,40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4.5,7.5), QPointF(7,10.5), QPointF(12,4.5)}));
    p.setRenderHint(QPainter::Antialiasing, false);
}
static void Folder(QPainter& p, QColor c = QColor(240,200,80), bool open = false) {
    // The darker tab is drawn first and the body is painted over its lower part; the open folder
    // swaps the body rectangle for a trapezoid with a slanted right side.
    p.setPen(c.darker(160)); p.setBrush(c.darker(115));
    p.drawRect(1,3,6,3);
    p.setBrush(c);
    if (open) p.drawPolygon(QPolygon({QPoint(1,6),QPoint(15,6),QPoint(13,13),QPoint(1,13)}));
    else p.drawRect(1,5,14,8);
}
static void Book(QPainter& p, QColor c) {
    // The white strip at the right edge stands for the page edges, and the two white lines are the
    // cover label.
    p.setPen(c.darker(170)); p.setBrush(c); p.drawRect(2,1,11,13);
    p.setBrush(Qt::white); p.drawRect(12,2,2,12);
    p.setPen(Qt::white); p.drawLine(5,4,10,4); p.drawLine(5,6,10,6);
}
// The digit is centred in a 14 × 14 box, so only single digits fit.
static void Badge(QPainter& p, int digit, QColor c) {
    p.setPen(c.darker(160)); p.setBrush(c); p.drawRoundedRect(QRectF(1.5,1.5,13,13),3,3);
    p.setPen(Qt::white); QFont f("DejaVu Sans"); f.setPixelSize(11); f.setBold(true); p.setFont(f);
    p.drawText(QRect(1,1,14,14), Qt::AlignCenter, QString::number(digit));
}
// Two whole bricks on the top row, then a middle brick with cut bricks at both ends on the bottom
// row, to show the offset joints.
static void Brick(QPainter& p, QColor c) {
    p.setPen(c.darker(170)); p.setBrush(c);
    p.drawRect(1,3,6,4); p.drawRect(8,3,6,4); p.drawRect(4,8,7,4); p.drawRect(1,8,2,4); p.drawRect(12,8,2,4);
}
static void Drum(QPainter& p, QColor c) { // semi-finished product: a mixer drum
    p.setPen(c.darker(170)); p.setBrush(c); p.drawEllipse(2,3,12,9);
    p.setPen(QPen(c.darker(200),1)); p.drawLine(5,4,9,11); p.drawLine(8,3,12,10);
    p.setBrush(QColor(80,80,80)); p.drawEllipse(3,11,3,3); p.drawEllipse(10,11,3,3);
}
static void ListLines(QPainter& p, QColor c) {
    Page(p); p.setPen(c); for (int y=5;y<=11;y+=3) p.drawLine(5,y,11,y);
}
static void Star(QPainter& p, QColor c, QPointF at, double r) {
    // Ten points alternate between the outer radius r and an inner radius of 0.45 r, starting
    // straight up at −π/2 and stepping π/5 (36°); with r = 4.5 the inner points sit 2.025 from the
    // centre.
    QPolygonF poly; for (int i=0;i<10;i++){ double a = -M_PI/2 + i*M_PI/5; double rr = (i%2)? r*0.45 : r; poly << at + QPointF(rr*std::cos(a), rr*std::sin(a)); }
    p.setPen(c.darker(150)); p.setBrush(c); p.drawPolygon(poly);
}
// Index 0 holds an invalid QColor; the catalogue strips use indexes 1 to 6, and the material and
// semi strips use kSpec[k−3] for k = 4 to 7, so their badges show digits 4 to 7 in colours 1 to 4.
static const QColor kSpec[7] = {QColor(), QColor(200,90,40), QColor(150,70,170), QColor(40,120,200), QColor(90,90,100), QColor(40,150,70), QColor(170,130,40)};

using Painter = void(*)(QPainter&);
// Every icon painter starts with antialiasing on, on a transparent canvas of the given size.
static QImage Icon(int w, int h, const std::function<void(QPainter&)>& f) {
    QImage i = Blank(w,h); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing); f(p); return i;
}

int main(int argc, char** argv) {
    // The platform is set to offscreen, replacing any value already set, so the tool runs without
    // a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The first argument is the output folder; mkpath also creates any missing parent folders.
    out = argv[1];
    QDir().mkpath(out);

    // Tree image strips: 0 catalogue root, 1..6 specialities, 7 group, 8 the tick.
    auto strip = [](int n, const std::function<void(QPainter&, int)>& f) {
        // The strip is 16 × n pixels. Each image is shifted into its own 16-pixel cell, and
        // save/restore keep one image's pen, brush, hints and shift from reaching the next.
        QImage i = Blank(16*n, 16); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing);
        for (int k=0;k<n;k++){ p.save(); p.translate(16*k,0); f(p,k); p.restore(); }
        return i;
    };
    auto catalogue = [&](QColor root) {
        // The root colour is captured by value, so each returned painter keeps its own colour
        // after catalogue returns; each badge digit equals its image index.
        return [root](QPainter& p, int k) {
            if (k==0) Book(p, root); else if (k<=6) Badge(p, k, kSpec[k]); else if (k==7) Folder(p); else Tick(p);
        };
    };
    Save(strip(9, catalogue(QColor(30,90,170))), "tree_bill.png");        // 131
    Save(strip(9, catalogue(QColor(180,60,40))), "tree_quota.png");       // 132
    // This strip has a different order from the catalogue strips: tick at 2, folder at 3, and
    // badges only from 4 to 7.
    Save(strip(8, [](QPainter& p, int k){ if(k==0) Book(p,QColor(40,130,90)); else if(k==1) Brick(p,QColor(190,90,60)); else if(k==2) Tick(p); else if(k==3) Folder(p); else Badge(p,k,kSpec[k-3]); }), "tree_material.png"); // 133
    // Semi-finished catalogue: 1 a product (bits 1, 2), 2 ticked, 3 a group (bit 0).
    Save(strip(8, [](QPainter& p, int k){ if(k==0) Book(p,QColor(120,100,60)); else if(k==1) Drum(p,QColor(150,150,160)); else if(k==2) Tick(p); else if(k==3) Folder(p); else Badge(p,k,kSpec[k-3]); }), "tree_semi.png"); // 134
    Save(strip(9, catalogue(QColor(200,120,30))), "tree_prov.png");       // 135
    // Image 1 here is a brick instead of badge 1; images 2 to 8 follow the catalogue layout.
    Save(strip(9, [](QPainter& p, int k){ if(k==0) Book(p,QColor(60,140,160)); else if(k==1) Brick(p,QColor(60,140,160)); else if (k<=6) Badge(p,k,kSpec[k]); else if(k==7) Folder(p); else Tick(p);}), "tree_project_material.png"); // 136
    Save(strip(9, [](QPainter& p, int k){ if(k==0) Book(p,QColor(110,60,150)); else if(k==1) ListLines(p,QColor(110,60,150)); else if (k<=6) Badge(p,k,kSpec[k]); else if(k==7) Folder(p); else Tick(p);}), "tree_self_quota.png"); // 137
    Save(strip(9, [](QPainter& p, int k){ if(k==0) Book(p,QColor(60,110,60)); else if(k==1) Brick(p,QColor(60,110,60)); else if (k<=6) Badge(p,k,kSpec[k]); else if(k==7) Folder(p); else Tick(p);}), "tree_self_material.png"); // 138
    Save(strip(9, [](QPainter& p, int k){ if(k==0) Book(p,QColor(30,90,170)); else if(k==1) ListLines(p,QColor(30,90,170)); else if (k<=6) Badge(p,k,kSpec[k]); else if(k==7) Folder(p); else Tick(p);}), "tree_guide.png"); // 139

    // Report tree (bitmap 150): 0 landscape page, 1 portrait page, 2 tick, 3 group, 4 root, 5-7 spare.
    Save(strip(8, [](QPainter& p, int k){
        // The rule lines start 3 px below the top, every 2.5 px, stop 1 px above the bottom, and
        // sit 2 px in from each side.
        auto sheet = [&](QRectF r) {
            p.setPen(QColor(70,70,90)); p.setBrush(Qt::white); p.drawRect(r);
            p.setPen(QColor(120,140,190)); for (double y = r.top()+3; y < r.bottom()-1; y += 2.5) p.drawLine(QPointF(r.left()+2,y), QPointF(r.right()-2,y));
        };
        // The .5 offsets put 1-pixel pen edges on pixel centres, so they stay sharp under
        // antialiasing; any k from 5 up falls through to a plain page.
        if (k==0) sheet(QRectF(1.5,4.5,13,8));
        else if (k==1) sheet(QRectF(3.5,1.5,9,13));
        else if (k==2) { p.setPen(QPen(QColor(20,140,60),2.2)); p.drawPolyline(QPolygonF({QPointF(3,8),QPointF(6.5,12),QPointF(13,3.5)})); }
        else if (k==3) Folder(p);
        else if (k==4) { p.setPen(QColor(60,60,70)); p.setBrush(QColor(210,215,225)); p.drawRect(QRectF(2.5,6.5,11,6)); p.setBrush(Qt::white); p.drawRect(QRectF(4.5,1.5,7,6)); p.setBrush(QColor(90,90,100)); p.drawRect(QRectF(4.5,10.5,7,4)); }
        else Page(p);
    }), "report_tree.png");
    {   // The print master's badge (bitmap 149), 70 x 36: a printer over a sheet.
        // The printer takes the left 36 pixels; the text is centred in the box from x = 36 to the
        // right edge.
        QImage i = Blank(70, 36); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(60,70,90)); p.setBrush(Qt::white); p.drawRect(QRectF(8.5,2.5,20,14));
        p.setBrush(QColor(80,110,170)); p.drawRoundedRect(QRectF(3.5,12.5,30,14),3,3);
        p.setBrush(Qt::white); p.drawRect(QRectF(9.5,22.5,18,11));
        p.setPen(QColor(150,160,180)); for (int y=25;y<32;y+=3) p.drawLine(12,y,25,y);
        p.setPen(QColor(80,110,170)); p.setFont(Cjk(13,true)); p.drawText(QRect(36,4,34,28), Qt::AlignCenter, QStringLiteral("报表"));
        Save(i, "print_master_badge.png");
    }

    // Pane icons (bitmap 141 order: 32772 32773 32774 32775 32784 32778 32779 32780 32777).
    std::vector<std::pair<QString,std::function<void(QPainter&)>>> panes = {
        {"pane_bill", [](QPainter& p){ ListLines(p, QColor(30,90,170)); }},
        {"pane_quota", [](QPainter& p){ Book(p, QColor(180,60,40)); }},
        {"pane_material", [](QPainter& p){ Brick(p, QColor(190,90,60)); }},
        {"pane_prov_quota", [](QPainter& p){ Book(p, QColor(200,120,30)); Star(p, QColor(250,220,40), QPointF(11,11), 4.5); }},
        {"pane_semi", [](QPainter& p){ Drum(p, QColor(150,150,160)); }},
        {"pane_self_quota", [](QPainter& p){ Book(p, QColor(110,60,150)); Star(p, QColor(250,220,40), QPointF(11,11), 4.5); }},
        {"pane_self_material", [](QPainter& p){ Brick(p, QColor(60,110,60)); Star(p, QColor(250,220,40), QPointF(12,12), 3.5); }},
        {"pane_project_material", [](QPainter& p){ Brick(p, QColor(60,140,160)); }},
        {"pane_guide", [](QPainter& p){ Page(p); p.setPen(QPen(QColor(30,140,60),2)); p.drawLine(5,9,7,11); p.drawLine(7,11,11,5); }},
    };
    // Each pane icon is a 16 × 16 image saved under its name with .png added.
    for (auto& [name, f] : panes) Save(Icon(16,16,f), name + ".png");

    // Toolbar (16 x 15).
    std::vector<std::pair<QString,std::function<void(QPainter&)>>> tools = {
        {"tb_new", [](QPainter& p){ Page(p); Star(p, QColor(250,210,40), QPointF(12,3.5), 3.5); }},
        {"tb_open", [](QPainter& p){ Folder(p, QColor(240,200,80), true); }},
        {"tb_save", [](QPainter& p){ p.setPen(QColor(30,50,110)); p.setBrush(QColor(50,90,170)); p.drawRect(1,1,13,13); p.setBrush(Qt::white); p.drawRect(4,1,7,5); p.setBrush(QColor(200,200,200)); p.drawRect(4,9,7,5); }},
        {"tb_cut", [](QPainter& p){ p.setPen(QPen(QColor(60,60,60),1.3)); p.drawLine(4,1,10,10); p.drawLine(11,1,5,10); p.setBrush(Qt::NoBrush); p.drawEllipse(2,9,4,4); p.drawEllipse(9,9,4,4); }},
        {"tb_copy", [](QPainter& p){ p.setPen(QColor(90,90,90)); p.setBrush(Qt::white); p.drawRect(1,1,8,10); p.drawRect(5,4,8,10); p.setPen(QColor(30,90,170)); p.drawLine(7,7,11,7); p.drawLine(7,9,11,9); p.drawLine(7,11,11,11); }},
        {"tb_paste", [](QPainter& p){ p.setPen(QColor(100,70,30)); p.setBrush(QColor(200,150,80)); p.drawRect(1,2,10,12); p.setBrush(QColor(150,150,150)); p.drawRect(4,1,4,3); p.setPen(QColor(90,90,90)); p.setBrush(Qt::white); p.drawRect(6,6,8,8); }},
        {"tb_category_copy", [](QPainter& p){ Folder(p); p.setPen(QColor(30,90,170)); p.setBrush(Qt::white); p.drawRect(8,7,6,7); }},
        {"tb_print", [](QPainter& p){ p.setPen(QColor(60,60,60)); p.setBrush(Qt::white); p.drawRect(4,1,8,5); p.setBrush(QColor(180,180,190)); p.drawRect(1,6,14,6); p.setBrush(Qt::white); p.drawRect(4,10,8,4); p.setBrush(QColor(40,180,60)); p.drawEllipse(12,7,2,2); }},
        {"tb_excel", [](QPainter& p){ p.setPen(QColor(20,100,50)); p.setBrush(QColor(30,130,70)); p.drawRect(1,1,13,13); p.setPen(QPen(Qt::white,1.6)); p.drawLine(4,4,11,11); p.drawLine(11,4,4,11); }},
        {"tb_about", [](QPainter& p){ p.setPen(QColor(20,60,140)); p.setBrush(QColor(50,110,200)); p.drawEllipse(1,1,13,13); p.setPen(Qt::white); QFont f("DejaVu Serif"); f.setPixelSize(11); f.setBold(true); p.setFont(f); p.drawText(QRect(1,1,14,14),Qt::AlignCenter,"i"); }},
        {"tb_web", [](QPainter& p){ p.setPen(QColor(20,90,150)); p.setBrush(QColor(90,170,230)); p.drawEllipse(1,1,13,13); p.setBrush(Qt::NoBrush); p.drawEllipse(4,1,7,13); p.drawLine(1,7,14,7); }},
        {"tb_blank", [](QPainter& p){ p.setPen(QColor(120,120,120)); p.setBrush(QColor(220,220,220)); p.drawRoundedRect(QRectF(2,2,11,11),2,2); }},
    };
    // Toolbar images are 15 pixels high, so anything drawn at row 15 is cut off.
    for (auto& [name, f] : tools) Save(Icon(16,15,f), name + ".png");

    // Row images of the project tables (bitmap 147): nine 16-pixel images on
    // the mask colour RGB(0,128,128), drawn hard-edged so the mask cuts clean.
    // 0 bill item, 1 quota, 2 semi-finished line, 3 material, 4 machine,
    // 5 labour, 6 equipment, 7 part, 8 total.
    {
        // The masking treats any pixel of exactly this colour as transparent, so drawn pixels that
        // match it are moved one step to (0,129,128).
        const QColor mask(0,128,128);
        // RGB32 has no alpha, so any part of a cell that is not drawn stays the mask colour.
        QImage rows(16*9, 16, QImage::Format_RGB32); rows.fill(mask);
        // Each image is drawn antialiased and then made hard-edged by the loop below: a pixel with
        // alpha 200 is copied at full opacity, and one with alpha 100 leaves the mask showing.
        for (int k=0;k<9;k++) {
            QImage i = Icon(16,16,[k](QPainter& p){
                switch (k) {
                case 0: ListLines(p, QColor(210,30,30)); break;
                case 1: Book(p, QColor(30,70,200)); break;
                case 2: Drum(p, QColor(200,60,60)); break;
                case 3: Brick(p, QColor(190,90,60)); break;
                case 4: { p.setPen(QColor(60,60,70)); p.setBrush(QColor(150,150,165));
                          // Eight 2 × 3 teeth, each rotated a further 45° about the centre (8,8),
                          // ring the 5-pixel wheel.
                          for (int a=0;a<8;a++){ p.save(); p.translate(8,8); p.rotate(a*45); p.drawRect(-1,-7,2,3); p.restore(); }
                          p.drawEllipse(QPointF(8,8),5,5); p.setBrush(Qt::white); p.drawEllipse(QPointF(8,8),2,2); break; }
                case 5: { p.setPen(QColor(120,80,30)); p.setBrush(QColor(240,200,150)); p.drawEllipse(5,1,6,6);
                          p.setBrush(QColor(230,160,40)); p.drawRoundedRect(QRectF(3,8,10,7),2,2); break; }
                case 6: { p.setPen(QColor(40,60,90)); p.setBrush(QColor(90,130,180)); p.drawRect(1,4,14,9);
                          p.setBrush(QColor(200,230,250)); p.drawRect(3,6,6,5); p.setBrush(QColor(240,200,60)); p.drawEllipse(11,7,3,3); break; }
                case 7: Folder(p, QColor(90,140,230)); break;
                // k = 8, the total, draws a four-segment Σ stroke through (11,4), (5,4), (9,8),
                // (5,12) and (11,12).
                default: { p.setPen(QColor(30,100,50)); p.setBrush(QColor(220,245,225)); p.drawRect(1,1,13,13);
                           p.setPen(QPen(QColor(30,100,50),1.6)); p.drawLine(11,4,5,4); p.drawLine(5,4,9,8); p.drawLine(9,8,5,12); p.drawLine(5,12,11,12); break; }
                }
            });
            for (int y=0;y<16;y++) for (int x=0;x<16;x++) {
                const QColor c = i.pixelColor(x,y);
                // Because the image is non-premultiplied ARGB32, the colour kept at full alpha is
                // the colour that was painted, not one darkened by its coverage.
                if (c.alpha() >= 128) { QColor o = c; o.setAlpha(255); if (o == mask) o = QColor(0,129,128); rows.setPixelColor(16*k+x, y, o); }
            }
        }
        // The strip is 144 × 16: nine 16-pixel cells side by side.
        Save(rows, "grid_rows.png");
    }

    // Light bulb for the tip dialog (40 x 53).
    Save(Icon(40,53,[](QPainter& p){
        // The highlight is centred at (16,16), up and to the left of the glass centre at (20,17),
        // so the light looks like it falls from the upper left.
        QRadialGradient g(QPointF(16,16), 20); g.setColorAt(0, QColor(255,255,210)); g.setColorAt(1, QColor(250,200,40));
        p.setPen(QPen(QColor(170,130,20),1.5)); p.setBrush(g);
        QPainterPath path; path.addEllipse(QRectF(5,2,30,30)); p.drawPath(path);
        p.setBrush(QColor(250,210,60)); p.drawRect(QRectF(13,30,14,6));
        p.setPen(QColor(90,90,90)); p.setBrush(QColor(170,170,175));
        // Three thread rings at y = 36, 40.5 and 45, with the tip at 48.5, fill the 53-pixel
        // height.
        for (int i=0;i<3;i++) p.drawRoundedRect(QRectF(12,36+i*4.5,16,4),2,2);
        p.setBrush(QColor(80,80,80)); p.drawEllipse(QRectF(16,48.5,8,4));
        // drawArc counts angles in sixteenths of a degree, so 180 × 16 is the upper half-circle
        // joining the two filament wires.
        p.setPen(QPen(QColor(200,140,20),1.2)); p.drawLine(16,30,18,18); p.drawLine(24,30,22,18); p.drawArc(QRectF(17,15,6,5),0,180*16);
    }), "bulb.png");

    // Maker's logo (bitmap 149) 48 x 48: a peak over water.
    auto logo = [](QPainter& p, double s){
        // The logo is drawn in 48-unit coordinates and scaled: 32/48 for the 32-pixel icons, 84/48
        // on the splash and 25/48 in the clip frames. The scale stays on the painter, so each
        // caller saves and restores or resets the transform.
        p.scale(s,s);
        QLinearGradient g(0,0,0,48); g.setColorAt(0,QColor(40,110,200)); g.setColorAt(1,QColor(15,50,120));
        p.setPen(Qt::NoPen); p.setBrush(g); p.drawRoundedRect(QRectF(1,1,46,46),9,9);
        p.setBrush(QColor(235,245,255)); p.drawPolygon(QPolygonF({QPointF(6,34),QPointF(20,12),QPointF(27,23),QPointF(32,16),QPointF(42,34)}));
        p.setBrush(QColor(110,200,240)); p.drawRect(QRectF(6,36,36,3)); p.drawRect(QRectF(10,41,28,2));
    };
    Save(Icon(48,48,[&](QPainter& p){ logo(p,1.0); }), "logo.png");
    Save(Icon(32,32,[&](QPainter& p){ logo(p,32.0/48); }), "app_icon.png");
    // resetTransform clears the logo's scale, so the small sheet is drawn in real pixels over the
    // icon's lower right.
    Save(Icon(32,32,[&](QPainter& p){ logo(p,32.0/48); p.resetTransform(); p.setPen(QColor(60,60,60)); p.setBrush(Qt::white); p.drawRect(16,14,14,17); p.setPen(QColor(30,90,170)); for(int y=18;y<=27;y+=3) p.drawLine(19,y,27,y); }), "doc_icon.png");

    // Splash (343 x 122); its text goes in (125,60)-(291,104), white.
    {
        QImage i = Blank(343,122); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing); p.setRenderHint(QPainter::TextAntialiasing);
        QLinearGradient g(0,0,343,122); g.setColorAt(0,QColor(22,62,132)); g.setColorAt(1,QColor(10,30,75));
        p.setPen(QPen(QColor(140,180,235),1.5)); p.setBrush(g); p.drawRoundedRect(QRectF(1,1,341,120),12,12);
        // At 84/48 the 48-unit logo becomes an 84-pixel square placed at (18,22).
        p.save(); p.translate(18,22); logo(p, 84.0/48); p.restore();
        p.setPen(Qt::white); p.setFont(Cjk(22,true)); p.drawText(QRect(118,10,220,34), Qt::AlignLeft|Qt::AlignVCenter, "岚澈工程计价");
        p.setPen(QColor(160,200,245)); p.setFont(Cjk(11)); p.drawText(QRect(120,40,220,16), Qt::AlignLeft|Qt::AlignVCenter, "建筑系列软件 2005");
        // The faint rounded panel at (124,60), 168 × 44, marks the area kept for the splash's
        // text.
        p.setPen(QColor(255,255,255,50)); p.setBrush(QColor(255,255,255,18)); p.drawRoundedRect(QRectF(124,60,168,44),6,6);
        Save(i, "splash.png");
    }

    // Logo clip frames (70 x 25): the name with a light sweeping across.
    QDir().mkpath(out + "/logo_frames");
    // The light band is 25 px wide and moves 5 px per frame: frame 0 spans −20 to 5 and frame 23
    // spans 95 to 120. Its centre is inside the text box (x = 27 to 70) from about frame 7 to
    // frame 15, and outside the band the gradient pads with the dark end colour.
    for (int f=0; f<24; f++) {
        // Frames are filled opaque grey, not transparent, so every frame has the same solid
        // background.
        QImage i(70,25,QImage::Format_ARGB32); i.fill(QColor(236,236,236)); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing); p.setRenderHint(QPainter::TextAntialiasing);
        p.save(); logo(p, 25.0/48); p.restore();
        QLinearGradient g(f*5.0-20,0,f*5.0+5,0); g.setColorAt(0,QColor(20,60,140)); g.setColorAt(0.5,QColor(120,200,255)); g.setColorAt(1,QColor(20,60,140));
        p.setPen(QPen(QBrush(g),1)); p.setFont(Cjk(15,true)); p.drawText(QRect(27,0,43,25), Qt::AlignCenter, "岚澈");
        // The frame number is zero-padded to two digits (f00 to f23), so the names sort in frame
        // order.
        i.save(QString("%1/logo_frames/f%2.png").arg(out).arg(f,2,10,QChar('0')));
    }
    return 0;
}
