// The program's file dialog: Chinese dates and folder types whatever the
// process locale, columns as wide as their texts, and a name typed in
// another letter case opens the file of that name, by Enter or by its 打开
// button.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QDate>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "app/korvante_app.h"
#include "app/qt_prompts.h"
#include "../platform/event_wait.h"

namespace {

// The default locale for the length of one test.
struct ChineseLocale {
    QLocale before;
    ChineseLocale() { UseChineseLocale(); }
    ~ChineseLocale() { QLocale::setDefault(before); }
};

struct Folder {
    QTemporaryDir dir;
    Folder()
    {
        QDir(dir.path()).mkdir(QStringLiteral("补充"));
        for (const char* name : {"Demo.VQ5", "其他.vq5"}) {
            QFile f(dir.filePath(QString::fromUtf8(name)));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            // The first bytes of a project file look like a PCX picture to
            // the desktop's guess.
            f.write(QByteArray("\x0a\x05\x01\x08\x00\x00\x00\x00", 8));
        }
    }
};

// Waits until the dialog's file model has listed the folder.
void WaitForListing(ProgramFileDialog& dialog, int rows)
{
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= rows; }));
    ASSERT_EQ(view->model()->rowCount(view->rootIndex()), rows);
}

TEST(ProgramLocale, DatesAndNamesOfQtAreChinese)
{
    ChineseLocale chinese;
    const QLocale locale;
    EXPECT_EQ(locale.language(), QLocale::Chinese);
    EXPECT_EQ(locale.territory(), QLocale::China);
    EXPECT_NE(locale.toString(QDate(2005, 10, 31), QLocale::LongFormat).indexOf(QString::fromUtf8("年")), -1);
    EXPECT_EQ(locale.dayName(1), QString::fromUtf8("星期一"));
}

TEST(ProgramFileDialog, ShowsFoldersAndDatesInChineseInColumnsWideEnough)
{
    ChineseLocale chinese;
    Folder f;
    ProgramFileDialog dialog(nullptr, QStringLiteral("打开"), false);
    dialog.setDirectory(f.dir.path());
    dialog.resize(600, 400);
    dialog.show();
    WaitForListing(dialog, 3);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QAbstractItemModel* model = view->model();
    const QFileInfo demo(f.dir.filePath(QStringLiteral("Demo.VQ5")));
    bool sawFolder = false;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex name = model->index(row, 0, view->rootIndex());
        const QString type = model->index(row, 2, view->rootIndex()).data().toString();
        const QString date = model->index(row, 3, view->rootIndex()).data().toString();
        if (name.data().toString() == QString::fromUtf8("补充")) {
            EXPECT_EQ(type, QString::fromUtf8("文件夹"));
            sawFolder = true;
        }
        if (name.data().toString() == QStringLiteral("Demo.VQ5")) {
            EXPECT_EQ(date, QLocale().toString(demo.lastModified(), QLocale::ShortFormat));
            EXPECT_EQ(type, QString::fromUtf8("VQ5 文件"));
        }
        // Every text of the size, type and date columns fits its column.
        for (int column = 1; column <= 3; ++column) {
            const QString text = model->index(row, column, view->rootIndex()).data().toString();
            EXPECT_LE(view->fontMetrics().horizontalAdvance(text), view->header()->sectionSize(column))
                << column << " " << text.toStdString();
        }
    }
    EXPECT_TRUE(sawFolder);
}

TEST(ProgramFileDialog, OpensANameTypedInAnotherCase)
{
    Folder f;
    struct Case {
        const char* typed;
        bool accepted;
        const char* file;
    } cases[] = {
        {"demo.vq5", true, "Demo.VQ5"},
        {"DEMO.VQ5", true, "Demo.VQ5"},
        {"Demo.VQ5", true, "Demo.VQ5"},
        {"其他.VQ5", true, "其他.vq5"},
        {"missing.vq5", false, nullptr},
    };
    for (const Case& c : cases) {
        ProgramFileDialog dialog(nullptr, QStringLiteral("打开"), false);
        dialog.setDirectory(f.dir.path());
        dialog.show();
        WaitForListing(dialog, 3);
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->setText(QString::fromUtf8(c.typed));
        // Qt says "not found" in a message box of its own for a name it
        // refuses: closed once it shows, while the key is handled.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->close();
        });
        closer.start(10);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        closer.stop();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.typed;
        if (c.accepted) {
            ASSERT_EQ(dialog.selectedFiles().size(), 1) << c.typed;
            EXPECT_EQ(dialog.selectedFiles().front(), f.dir.filePath(QString::fromUtf8(c.file))) << c.typed;
        }
    }
}

QPushButton* OpenButton(ProgramFileDialog& dialog)
{
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(QDialogButtonBox::Open) : nullptr;
}

// Types the keys into the focused widget, one key a character ("\b" is one
// Backspace, "\t" one Shift+Tab); a Chinese character comes as a key that
// carries its text.
void TypeKeys(const QString& keys)
{
    for (const QChar c : keys) {
        QWidget* focus = QApplication::focusWidget();
        if (c == QLatin1Char('\b'))
            QTest::keyClick(focus, Qt::Key_Backspace);
        else if (c == QLatin1Char('\t'))
            QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        else if (c.unicode() < 0x80)
            QTest::keyClick(focus, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The 打开 button follows the program's own case-blind lookup as the name is
// typed, key by key; a click on it opens the file of that name on the disk.
TEST(ProgramFileDialog, OpenButtonTakesANameTypedInAnotherCase)
{
    Folder f;
    struct Case {
        const char* keys;      // typed into the focused name field, in order
        const char* suffix;    // the dialog's default extension
        bool enabled;          // 打开 after the last key
        const char* file;      // the file the click opens (null: the click opens nothing)
    } cases[] = {
        {"demo.vq5", "", true, "Demo.VQ5"},
        {"DEMO.VQ5", "", true, "Demo.VQ5"},
        {"Demo.VQ5", "", true, "Demo.VQ5"},
        {"其他.VQ5", "", true, "其他.vq5"},
        {"demo", "VQ5", true, "Demo.VQ5"},
        {"demo.vq5\b", "", false, nullptr},
        {"demo.vq5\b5", "", true, "Demo.VQ5"},
        // Back to the file list: the name stays, and so does 打开.
        {"demo.vq5\t", "", true, "Demo.VQ5"},
        {"missing.vq5", "", false, nullptr},
        {"demo.vq5x", "", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ProgramFileDialog dialog(nullptr, QStringLiteral("打开"), false);
        dialog.setDefaultSuffix(QString::fromUtf8(c.suffix));
        dialog.setDirectory(f.dir.path());
        dialog.show();
        WaitForListing(dialog, 3);
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QPushButton* open = OpenButton(dialog);
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(open, nullptr);
        edit->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), edit);
        TypeKeys(QString::fromUtf8(c.keys));
        EXPECT_EQ(open->isEnabled(), c.enabled);
        QTest::mouseClick(open, Qt::LeftButton);
        if (!c.file) {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            continue;
        }
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(dialog.selectedFiles().size(), 1);
        EXPECT_EQ(dialog.selectedFiles().front(), f.dir.filePath(QString::fromUtf8(c.file)));
    }
}

// A name typed in a folder where it names nothing is found when the person
// goes up to the folder that holds it in another case.
TEST(ProgramFileDialog, OpenButtonFollowsTheFolder)
{
    Folder f;
    ProgramFileDialog dialog(nullptr, QStringLiteral("打开"), false);
    dialog.setDirectory(f.dir.filePath(QString::fromUtf8("补充")));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, kEndlessBlockMs));
    WaitForListing(dialog, 0);
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    TypeKeys(QStringLiteral("demo.vq5"));
    EXPECT_FALSE(OpenButton(dialog)->isEnabled());
    auto* up = dialog.findChild<QToolButton*>(QStringLiteral("toParentButton"));
    ASSERT_NE(up, nullptr);
    QTest::mouseClick(up, Qt::LeftButton);
    WaitForListing(dialog, 3);
    ASSERT_EQ(edit->text(), QStringLiteral("demo.vq5"));
    EXPECT_TRUE(OpenButton(dialog)->isEnabled());
    QTest::mouseClick(OpenButton(dialog), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    EXPECT_EQ(dialog.selectedFiles().front(), f.dir.filePath(QStringLiteral("Demo.VQ5")));
}

}  // namespace
