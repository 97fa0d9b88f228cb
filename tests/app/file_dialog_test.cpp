// The program's file dialog: Chinese dates and folder types whatever the
// process locale, columns as wide as their texts, and a name typed in
// another letter case opens the file of that name.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QDate>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "app/korvante_app.h"
#include "app/qt_prompts.h"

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
    for (int i = 0; i < 200 && view->model()->rowCount(view->rootIndex()) < rows; ++i) QTest::qWait(10);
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
        // Qt says "not found" in a message box of its own for a name it refuses.
        QTimer::singleShot(300, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.typed;
        if (c.accepted) {
            ASSERT_EQ(dialog.selectedFiles().size(), 1) << c.typed;
            EXPECT_EQ(dialog.selectedFiles().front(), f.dir.filePath(QString::fromUtf8(c.file))) << c.typed;
        }
    }
}

}  // namespace
