// The grid view offscreen: editing through the in-place editors, check and combo
// cells, merged blocks on screen, menus and drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QtTest/QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/grid.h"
#include "platform/widgets/grid_painter.h"
#include "platform/widgets/grid_view.h"
#include "../platform/event_wait.h"
#include "widgets_app.h"

namespace {

struct EndCall {
    int row, col;
    std::string text;
    bool changed;
    int rowsWhenCalled;
};

class ViewGrid : public CGridCtrl {
public:
    std::vector<EndCall> ends;
    std::function<void(ViewGrid&, int, int)> hook;
    std::vector<GridPoint> menus;

    void OnEndEditCell(int nRow, int nCol, const std::string& text, bool changed) override
    {
        ends.push_back({nRow, nCol, text, changed, GetRowCount()});
        if (hook) hook(*this, nRow, nCol);
    }
    void OnContextMenu(GridPoint screenPoint) override { menus.push_back(screenPoint); }
    GridDropEffect OnDragEnter(GridPoint) override { return GridDropEffect::Copy; }
    GridDropEffect OnDragOver(GridPoint point) override
    {
        // Copy only over body rows, to tell the answer apart from a blanket yes.
        return GetCellFromPt(point).row >= 1 ? GridDropEffect::Copy : GridDropEffect::None;
    }
    bool OnDrop(GridPoint) override { return true; }
};

void Build(CGridCtrl& grid, int rows, int cols)
{
    grid.SetColumnCount(cols);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    grid.SetRowHeight(0, 25);
    for (int c = 0; c < cols; ++c) {
        grid.SetColumnWidth(c, c == 0 ? 40 : 80);
        grid.SetItemText(0, c, c == 0 ? "序号" : "列" + std::to_string(c));
    }
    for (int r = 1; r < rows; ++r) {
        const int row = grid.InsertRow(std::to_string(r));
        grid.SetRowHeight(row, 25);
        for (int c = 1; c < cols; ++c) grid.SetItemText(row, c, std::to_string(r * 10 + c));
    }
}

class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        Build(grid, 6, 5);
        view = std::make_unique<CGridView>(&grid);
        view->resize(480, 260);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), kEndlessBlockMs));
        QCoreApplication::processEvents();
    }
    void TearDown() override { view.reset(); }

    QPoint Centre(int row, int col) const { return view->CellRect(row, col).center(); }
    void Click(int row, int col)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, Centre(row, col));
    }

    ViewGrid grid;
    std::unique_ptr<CGridView> view;
};

TEST_F(GridViewTest, TypingIntoACellEndsInTheHandlerWithTheNewText)
{
    grid.SetFocusCell(2, 2);
    QTest::keyClicks(view.get(), "4");
    auto* editor = qobject_cast<QLineEdit*>(view->CurrentEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "4");  // the typed character replaces the text
    QTest::keyClicks(editor, "2.5");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(view->CurrentEditor(), nullptr);
    EXPECT_EQ(grid.GetItemText(2, 2), "42.5");  // the cell took the text at once
    ASSERT_TRUE(WaitFor([&] { return grid.ends.size() == 1; }));
    EXPECT_EQ(grid.ends[0].row, 2);
    EXPECT_EQ(grid.ends[0].col, 2);
    EXPECT_EQ(grid.ends[0].text, "42.5");
    EXPECT_TRUE(grid.ends[0].changed);
}

TEST_F(GridViewTest, ClickOnFocusCellEditsAndClickElsewhereEndsUnchanged)
{
    Click(3, 1);
    EXPECT_EQ(view->CurrentEditor(), nullptr);  // first click: focus only
    Click(3, 1);
    auto* editor = qobject_cast<QLineEdit*>(view->CurrentEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "31");
    Click(4, 3);  // focus leaves the editor
    ASSERT_TRUE(WaitFor([&] { return grid.ends.size() == 1; }));
    EXPECT_EQ(grid.ends[0].text, "31");
    EXPECT_FALSE(grid.ends[0].changed);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(4, 3));
}

TEST_F(GridViewTest, TabEndsTheEditAndMovesRight)
{
    grid.SetFocusCell(1, 2);
    QTest::keyClicks(view.get(), "x");
    QTest::keyClick(view->CurrentEditor(), Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return grid.ends.size() == 1; }));
    EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 3));
    EXPECT_EQ(grid.GetItemText(1, 2), "x");
}

// The handler deletes the edited row and the rows after it, then runs a nested
// event loop as a modal dialog would, while the closed editor is still pending
// deletion: the view must come through and show the shorter table.
TEST_F(GridViewTest, HandlerMayDeleteRowsAndOpenADialog)
{
    grid.hook = [](ViewGrid& g, int row, int) {
        for (int r = g.GetRowCount() - 1; r >= row; --r) g.DeleteRow(r);
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        g.SetFocusCell(g.GetRowCount() - 1, 1);
    };
    grid.SetFocusCell(4, 3);
    QTest::keyClicks(view.get(), "7");
    QTest::keyClick(view->CurrentEditor(), Qt::Key_Down);
    ASSERT_TRUE(WaitFor([&] { return grid.ends.size() == 1; }));
    EXPECT_EQ(grid.ends[0].rowsWhenCalled, 6);
    EXPECT_EQ(grid.GetRowCount(), 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->GridModel()->rowCount(), 3);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 1));
    EXPECT_FALSE(view->grab().isNull());
    // The next typed character edits the new focus cell.
    QTest::keyClicks(view.get(), "1");
    ASSERT_NE(view->CurrentEditor(), nullptr);
    EXPECT_EQ(grid.GetEditCell(), CCellID(3, 1));
}

// A click before the queued handler ran is handled after it, on the rows the
// handler left.
TEST_F(GridViewTest, InputWaitsForThePendingHandler)
{
    grid.hook = [](ViewGrid& g, int row, int) { g.InsertRow("", row); };
    grid.SetFocusCell(2, 2);
    QTest::keyClicks(view.get(), "5");
    QTest::keyClick(view->CurrentEditor(), Qt::Key_Enter);
    EXPECT_TRUE(grid.ends.empty());  // queued
    QTest::keyClick(view.get(), Qt::Key_Down);
    ASSERT_EQ(grid.ends.size(), 1u);  // ran before the key
    EXPECT_EQ(grid.GetFocusCell(), CCellID(4, 2));  // row 2 moved to 3, then down
}

TEST_F(GridViewTest, CheckCellTogglesOnClick)
{
    grid.SetCellType(2, 1, KV_GRIDCELL_CLASS(CGridCellCheck));
    grid.SetItemText(2, 1, "造价取计算值");
    auto* check = dynamic_cast<CGridCellCheck*>(grid.GetCell(2, 1));
    ASSERT_NE(check, nullptr);
    const QRect cell = view->CellRect(2, 1);
    const GridRect box = check->GetCheckPlacement({cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1});
    const QPoint inBox((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inBox);
    EXPECT_TRUE(check->GetCheck());
    EXPECT_EQ(view->GridModel()->data(view->GridModel()->index(1, 0), Qt::CheckStateRole), QVariant(Qt::Checked));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inBox);
    EXPECT_FALSE(check->GetCheck());
    EXPECT_EQ(view->CurrentEditor(), nullptr);
}

TEST_F(GridViewTest, ComboCellOffersItsOptions)
{
    grid.SetCellType(3, 4, KV_GRIDCELL_CLASS(CGridCellCombo));
    auto* combo = dynamic_cast<CGridCellCombo*>(grid.GetCell(3, 4));
    combo->SetOptions({"不计费", "土建工程", "装饰工程"});
    combo->SetStyle(CGridCellCombo::DropDownList);
    grid.SetItemText(3, 4, "不计费");
    Click(3, 4);
    Click(3, 4);
    auto* box = qobject_cast<QComboBox*>(view->CurrentEditor());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEditable());
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "不计费");
    EXPECT_EQ(box->itemText(2), "装饰工程");
    EXPECT_EQ(box->currentText(), "不计费");
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return grid.ends.size() == 1; }));
    EXPECT_EQ(grid.ends[0].text, "土建工程");
    EXPECT_EQ(grid.GetItemText(3, 4), "土建工程");
}

// The list a combo cell drops down takes the focus without ending the edit:
// the person chooses in it, and the choice is the cell's when the edit ends.
TEST_F(GridViewTest, AComboCellsDroppedListIsChosenFrom)
{
    grid.SetCellType(3, 4, KV_GRIDCELL_CLASS(CGridCellCombo));
    auto* combo = dynamic_cast<CGridCellCombo*>(grid.GetCell(3, 4));
    combo->SetOptions({"单位工程费汇总表.ZJM", "简易工程费汇总表.ZJM"});
    grid.SetItemText(3, 4, "单位工程费汇总表.ZJM");
    view->activateWindow();
    Click(3, 4);
    Click(3, 4);
    QPointer<QComboBox> box = qobject_cast<QComboBox*>(view->CurrentEditor());
    ASSERT_NE(box, nullptr);
    box->showPopup();
    ASSERT_TRUE(WaitFor([&] { return box->view()->isVisible(); }));
    // The list has the focus, as a window of its own.
    box->view()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(box && view->CurrentEditor() == box) << "dropping the list down ended the edit";
    EXPECT_TRUE(grid.ends.empty());
    QTest::keyClick(box->view(), Qt::Key_Down);
    QTest::keyClick(box->view(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !box->view()->isVisible(); }));
    EXPECT_EQ(box->currentText(), "简易工程费汇总表.ZJM");
    // A click elsewhere ends the edit with the choice.
    Click(2, 1);
    ASSERT_TRUE(WaitFor([&] { return grid.ends.size() == 1; }));
    EXPECT_EQ(grid.GetItemText(3, 4), "简易工程费汇总表.ZJM");
}

TEST_F(GridViewTest, DropDownListKeepsATextNotAmongItsOptions)
{
    grid.SetCellType(2, 3, KV_GRIDCELL_CLASS(CGridCellCombo));
    auto* combo = dynamic_cast<CGridCellCombo*>(grid.GetCell(2, 3));
    combo->SetOptions({"主材", "设备"});
    combo->SetStyle(CGridCellCombo::DropDownList);
    grid.SetItemText(2, 3, "旧类别");
    grid.SetFocusCell(2, 3);
    grid.OnEditCell(2, 3, {}, {});
    ASSERT_NE(view->CurrentEditor(), nullptr);
    QTest::keyClick(view->CurrentEditor(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return grid.ends.size() == 1; }));
    EXPECT_FALSE(grid.ends[0].changed);
    EXPECT_EQ(grid.GetItemText(2, 3), "旧类别");
}

// A block of 3 columns x 2 rows paints as one cell: no grid line inside it, the
// lines around it stay, and its text stands once in its middle.
TEST_F(GridViewTest, MergedBlockPaintsAsOneCell)
{
    grid.SetItemText(2, 1, "合并的单元格横跨三列");
    grid.SetItemFormat(2, 1, 0x8025);
    grid.MergeCells(2, 1, 2, 1, 0);
    QCoreApplication::processEvents();
    const QImage image = view->viewport()->grab().toImage();
    const QString folder = QDir::cleanPath(QStringLiteral(KV_DEMO_DIR "/.."));
    image.save(folder + "/grid_view_merged.png");
    view->grab().save(folder + "/grid_view_whole.png");

    const QRect block = view->CellRect(2, 1);
    const QRect first = view->CellRect(1, 1);
    ASSERT_EQ(block.width(), 240);
    ASSERT_EQ(block.height(), 50);
    const QColor line = QtGridPainter::ToQColor(gridcolours::kGridLine);
    const int boundaryX = first.right();          // where column 1 ends
    const int boundaryY = block.top() + 24;       // where row 2 ends
    EXPECT_EQ(image.pixelColor(boundaryX, first.center().y()), line);  // above the block: a line
    EXPECT_NE(image.pixelColor(boundaryX, block.top() + 5), line);    // inside: none
    EXPECT_NE(image.pixelColor(block.left() + 3, boundaryY), line);
    EXPECT_EQ(image.pixelColor(block.right(), block.top() + 5), line);  // its own right edge
    EXPECT_EQ(image.pixelColor(block.left() + 3, block.bottom()), line);

    // The text is centred on the block, so it crosses the column-1/column-2 edge.
    int dark = 0;
    for (int y = block.top() + 2; y < block.bottom() - 2; ++y)
        for (int x = boundaryX - 3; x <= boundaryX + 3; ++x)
            if (image.pixelColor(x, y).lightness() < 100) ++dark;
    EXPECT_GT(dark, 0);
}

TEST_F(GridViewTest, MenuKeyOpensAtTheTopLeftPlusFive)
{
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(100, 100), view->mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(view.get(), &event);
    ASSERT_EQ(grid.menus.size(), 1u);
    const QPoint expect = view->mapToGlobal(QPoint(view->frameWidth() + 5, view->frameWidth() + 5));
    EXPECT_EQ(grid.menus[0].x, expect.x());
    EXPECT_EQ(grid.menus[0].y, expect.y());
}

TEST_F(GridViewTest, DropCarriesNoDataAndMovesTheFocus)
{
    grid.EnableDragAndDrop(true);
    auto send = [&](QEvent::Type type, QPoint pos, const QString& format) {
        QMimeData mime;
        mime.setData(format, QByteArray());
        auto deliver = [&](QDropEvent& event) {
            event.ignore();
            QApplication::sendEvent(view->viewport(), &event);
            return event.isAccepted() && event.dropAction() == Qt::CopyAction;
        };
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(pos, Qt::CopyAction, &mime, Qt::LeftButton, {});
            return deliver(event);
        }
        if (type == QEvent::DragMove) {
            QDragMoveEvent event(pos, Qt::CopyAction, &mime, Qt::LeftButton, {});
            return deliver(event);
        }
        QDropEvent event(pos, Qt::CopyAction, &mime, Qt::LeftButton, {});
        return deliver(event);
    };
    const QString ours = kGridCopyMimeType;
    EXPECT_FALSE(send(QEvent::DragEnter, Centre(3, 2), "text/plain"));
    EXPECT_TRUE(send(QEvent::DragEnter, Centre(3, 2), ours));
    EXPECT_TRUE(send(QEvent::DragMove, Centre(3, 2), ours));
    EXPECT_TRUE(send(QEvent::Drop, Centre(4, 3), ours));
    EXPECT_EQ(grid.GetFocusCell(), CCellID(4, 3));
    grid.EnableDragAndDrop(false);
    EXPECT_FALSE(send(QEvent::DragEnter, Centre(3, 2), ours));
}

TEST_F(GridViewTest, RowsAddedLaterAreShownAndScrolledTo)
{
    for (int i = 0; i < 200; ++i) grid.InsertRow("n", 3);
    grid.SetFocusCell(150, 2);
    EXPECT_EQ(view->GridModel()->rowCount(), 205);
    const QRect rect = view->CellRect(150, 2);
    EXPECT_TRUE(view->viewport()->rect().contains(rect.center()));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->GridModel()->data(view->GridModel()->index(149, 1)).toString(), "");
    EXPECT_EQ(view->GridModel()->data(view->GridModel()->index(203, 1)).toString(), "42");
}

TEST_F(GridViewTest, ScrolledRowsStayInViewWhenRowsComeAndGo)
{
    for (int i = 0; i < 100; ++i) grid.InsertRow("n");
    QCoreApplication::processEvents();
    view->verticalScrollBar()->setValue(30);  // body row 31 at the top
    EXPECT_EQ(grid.GetTopleftNonFixedCell().row, 31);
    grid.InsertRow("end");          // below the view
    grid.DeleteRow(grid.GetRowCount() - 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.GetTopleftNonFixedCell().row, 31);
    EXPECT_EQ(view->verticalScrollBar()->value(), 30);
    EXPECT_EQ(grid.GetCellFromPt({45, 30}), CCellID(31, 1));  // just under the headings
}

TEST_F(GridViewTest, CutOffTextShowsItsWholeTextAsATip)
{
    const std::string whole = "一段远远超出这一列宽度的很长的清单项目名称";
    grid.SetItemText(2, 2, whole);
    QCoreApplication::processEvents();
    const auto askTip = [&](int row, int col) {
        const QPoint pos = Centre(row, col);
        QHelpEvent help(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->viewport(), &help);
    };
    const auto tipGone = [] { return WaitFor([] { return !QToolTip::isVisible(); }); };

    askTip(2, 3);  // "23" fits its cell
    EXPECT_TRUE(tipGone());
    askTip(2, 2);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), whole);
    // Over a cell that shows its whole text the tip goes away.
    askTip(3, 2);
    EXPECT_TRUE(tipGone());
    // An empty cell and a grid with its tips off show none either.
    grid.SetItemText(4, 2, "");
    askTip(4, 2);
    EXPECT_TRUE(tipGone());
    grid.EnableTitleTips(false);
    askTip(2, 2);
    EXPECT_TRUE(tipGone());
}

}  // namespace

// A grid in a dialog hands Enter and Esc to the dialog while no cell is being
// edited; an open editor takes them itself (Enter ends the edit, Esc undoes
// it) and the dialog stays. A grid that is a window of its own keeps them.
TEST(GridViewInADialog, EnterAndEscReachTheDialogOnlyWhenNoCellIsEdited)
{
    App();
    struct Case {
        Qt::Key key;
        QDialog::DialogCode result;
    };
    for (const Case c : {Case{Qt::Key_Escape, QDialog::Rejected}, Case{Qt::Key_Return, QDialog::Accepted},
                         Case{Qt::Key_Enter, QDialog::Accepted}}) {
        SCOPED_TRACE(c.key);
        ViewGrid grid;
        Build(grid, 6, 5);
        // A dialog whose Enter accepts, as a dialog with an OK button does.
        class Dialog : public QDialog {
        protected:
            void keyPressEvent(QKeyEvent* event) override
            {
                if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) accept();
                else QDialog::keyPressEvent(event);
            }
        } dialog;
        auto* view = new CGridView(&grid, &dialog);
        view->resize(480, 260);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kEndlessBlockMs));
        view->setFocus();
        int finished = 0;
        QObject::connect(&dialog, &QDialog::finished, [&finished](int) { ++finished; });

        // An open editor takes the key; the dialog stays.
        grid.SetFocusCell(2, 2);
        QTest::keyClicks(view, "7");
        ASSERT_NE(view->CurrentEditor(), nullptr);
        QTest::keyClick(view->CurrentEditor(), c.key);
        EXPECT_EQ(view->CurrentEditor(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return grid.ends.size() == 1; }));
        EXPECT_EQ(grid.GetItemText(2, 2), c.key == Qt::Key_Escape ? "22" : "7");
        EXPECT_EQ(finished, 0);
        EXPECT_TRUE(dialog.isVisible());

        // No cell edited: the key sent to the focused grid reaches the dialog.
        ASSERT_TRUE(view->hasFocus());
        QTest::keyClick(view, c.key);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_FALSE(dialog.isVisible());
    }

    // Outside a dialog the grid keeps Esc: nothing closes.
    ViewGrid grid;
    Build(grid, 6, 5);
    CGridView alone(&grid);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone, kEndlessBlockMs));
    QTest::keyClick(&alone, Qt::Key_Escape);
    EXPECT_TRUE(alone.isVisible());
}

// A table wider and longer than its window: the scroll bars' far ends bring
// the last column and the last row into view, however wide or high the cells
// before them are.
TEST(GridViewScrolling, TheLastColumnAndRowCanBeScrolledIntoView)
{
    App();
    ViewGrid grid;
    Build(grid, 40, 7);
    const int widths[] = {40, 40, 180, 180, 250, 60, 100};
    for (int c = 0; c < 7; ++c) grid.SetColumnWidth(c, widths[c]);
    CGridView view(&grid);
    for (int width : {300, 420, 560, 700}) {
        SCOPED_TRACE(width);
        view.resize(width, 260);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, kEndlessBlockMs));
        QCoreApplication::processEvents();
        for (QScrollBar* bar : {view.horizontalScrollBar(), view.verticalScrollBar()}) bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        const QRect last = view.CellRect(39, 6);
        EXPECT_GE(last.left(), 0);
        EXPECT_LE(last.right(), view.viewport()->width());
        EXPECT_GE(last.top(), 0);
        EXPECT_LE(last.bottom(), view.viewport()->height());
    }
}
