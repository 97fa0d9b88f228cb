#include "app/qt_prompts.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QApplication>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTreeView>

#include <algorithm>
#include <memory>

#include "app/app_strings.h"
#include "app/desktop_handover.h"
#include "app/login_dialogs.h"
#include "platform/paths.h"

namespace {

QString Caption(const std::string& caption)
{
    return caption.empty() ? QString::fromUtf8(kMainTitle) : QString::fromStdString(caption);
}

IPrompts::Answer Ask(const std::string& text, const std::string& caption,
                     QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Question, Caption(caption), QString::fromStdString(text), buttons,
                    DialogOwner());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    if (auto* cancel = box.button(QMessageBox::Cancel)) cancel->setText(QStringLiteral("取消"));
    switch (box.exec()) {
    case QMessageBox::Yes: return IPrompts::Yes;
    case QMessageBox::No: return IPrompts::No;
    default: return IPrompts::Cancel;
    }
}

// The detail columns of the file dialog as this program shows them: Qt's
// file model writes dates by the process locale, has no Chinese for a
// folder's type, and names a file of a kind the desktop does not know (a
// project, a price file) by a guess from its first bytes ("PCX 图像").
class ChineseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == kTypeColumn && files->isDir(source)) return QStringLiteral("文件夹");
        if (index.column() == kTypeColumn) {
            // Named by its extension, as the system's own dialogs name it.
            const QFileInfo info = files->fileInfo(source);
            if (QMimeDatabase().mimeTypesForFileName(info.fileName()).isEmpty()) {
                const QString extension = info.suffix().toUpper();
                return extension.isEmpty() ? QStringLiteral("文件") : extension + QStringLiteral(" 文件");
            }
        }
        if (index.column() == kDateColumn) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kTypeColumn = 2;
    static constexpr int kDateColumn = 3;
};

// 打开 or 保存: Qt makes the button anew when the accept mode is set.
QPushButton* AcceptButton(const QFileDialog& dialog)
{
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box) return nullptr;
    return box->button(dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                       : QDialogButtonBox::Open);
}

}  // namespace

ProgramFileDialog::ProgramFileDialog(QWidget* owner, const QString& title, bool save)
    : QFileDialog(owner, title), m_bSave(save)
{
    // Qt's own dialog, whatever the desktop offers: its labels and its
    // case-blind opening are the program's.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围:"));
    setLabelText(QFileDialog::FileName, QStringLiteral("文件名:"));
    setLabelText(QFileDialog::FileType, save ? QStringLiteral("保存类型:") : QStringLiteral("文件类型:"));
    setLabelText(QFileDialog::Accept, save ? QStringLiteral("保存") : QStringLiteral("打开"));
    setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    setOption(QFileDialog::HideNameFilterDetails, true);
    setProxyModel(new ChineseFileColumns(this));
    if (save) return;
    // Qt greys 打开 for a name it does not find exactly, on every keystroke and
    // every change of folder or selection; the program's lookup has the last
    // word after each of them.
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(edit, &QLineEdit::textChanged, this, [this] { EnableForCaseBlindName(); });
    connect(this, &QFileDialog::directoryEntered, this, [this] { EnableForCaseBlindName(); });
    if (QPushButton* button = AcceptButton(*this)) button->installEventFilter(this);
}

QString ProgramFileDialog::CaseBlindChoice() const
{
    if (m_bSave) return {};
    const QStringList chosen = selectedFiles();
    if (chosen.size() != 1 || QFileInfo::exists(chosen.front())) return {};
    const QString path = QDir::cleanPath(chosen.front());
    if (!path.startsWith(QLatin1Char('/'))) return {};
    return QString::fromStdString(FindFileNoCase("/", path.mid(1).toStdString()));
}

void ProgramFileDialog::EnableForCaseBlindName()
{
    QPushButton* button = AcceptButton(*this);
    if (button && !button->isEnabled() && !CaseBlindChoice().isEmpty()) button->setEnabled(true);
}

bool ProgramFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && watched == AcceptButton(*this)) EnableForCaseBlindName();
    return QFileDialog::eventFilter(watched, event);
}

void ProgramFileDialog::accept()
{
    // A typed name that names no file exactly is looked up without regard to
    // case before Qt refuses it as not found.
    const QString found = CaseBlindChoice();
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit && !found.isEmpty()) edit->setText(found);
    QFileDialog::accept();
}

void ProgramFileDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // The detail view's size, type and date columns follow their texts (the
    // Chinese dates and type names are wider than Qt's first guess); the name
    // takes what is left.
    if (auto* view = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

QWidget* DialogOwner()
{
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow") && w->isVisible()) return w;
    return nullptr;
}

std::unique_ptr<QDialog> MessageDialog(QWidget* owner, const QString& text, const QString& caption,
                                       IPrompts::Icon icon)
{
    const QMessageBox::Icon shown = icon == IPrompts::IconError         ? QMessageBox::Critical
                                    : icon == IPrompts::IconInformation ? QMessageBox::Information
                                                                        : QMessageBox::Warning;
    const QString title = caption.isEmpty() ? QString::fromUtf8(kMainTitle) : caption;
    // The lines the text takes at the width a message box gives it, against
    // the screen it is shown on.
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    constexpr int kTextWidth = 500;
    int lines = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines += 1 + metrics.horizontalAdvance(line) / kTextWidth;
    constexpr int kAroundText = 160;  // the title bar, margins and the button
    const int highest = available.height() * 4 / 5;
    if (metrics.lineSpacing() * lines + kAroundText <= highest) {
        auto box = std::make_unique<QMessageBox>(shown, title, text, QMessageBox::Ok, owner);
        box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        return box;
    }
    // Taller than the screen lets it be: the text scrolls, the button stays
    // in sight.
    auto dialog = std::make_unique<QDialog>(owner);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog.get());
    auto* row = new QHBoxLayout;
    auto* iconLabel = new QLabel(dialog.get());
    const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog.get());
    const QStyle::StandardPixmap pixmap = shown == QMessageBox::Critical      ? QStyle::SP_MessageBoxCritical
                                          : shown == QMessageBox::Information ? QStyle::SP_MessageBoxInformation
                                                                              : QStyle::SP_MessageBoxWarning;
    iconLabel->setPixmap(dialog->style()->standardIcon(pixmap, nullptr, dialog.get()).pixmap(iconSize, iconSize));
    iconLabel->setAlignment(Qt::AlignTop);
    row->addWidget(iconLabel);
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("messageText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* area = new QScrollArea(dialog.get());
    area->setWidget(label);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setMinimumWidth(std::min(kTextWidth + 40, available.width() * 4 / 5));
    row->addWidget(area, 1);
    layout->addLayout(row, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog.get());
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog.get(), &QDialog::accept);
    layout->addWidget(buttons);
    dialog->setMaximumHeight(highest);
    dialog->resize(std::min(kTextWidth + 120, available.width() * 4 / 5), highest);
    return dialog;
}

void ShowMessage(QWidget* owner, const QString& text, const QString& caption, IPrompts::Icon icon)
{
    MessageDialog(owner, text, caption, icon)->exec();
}

// A pattern that matches its letters in either case ("*.bj" finds X.BJ and
// x.Bj too): the system's files come from machines where case never mattered.
QString CaseBlindPattern(const QString& pattern)
{
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
        else
            out += c;
    }
    return out;
}

QString QtFileFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << CaseBlindPattern(p.trimmed());
        // The description is shown as the system wrote it (the dialog hides
        // the case-blind patterns Qt reads from the last brackets).
        const QString name = parts[i];
        out << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

void QtPrompts::Message(const std::string& text, const std::string& caption, Icon icon)
{
    ShowMessage(DialogOwner(), QString::fromStdString(text), Caption(caption), icon);
}

IPrompts::Answer QtPrompts::AskYesNo(const std::string& text, const std::string& caption)
{
    return Ask(text, caption, QMessageBox::Yes | QMessageBox::No);
}

IPrompts::Answer QtPrompts::AskYesNoCancel(const std::string& text, const std::string& caption)
{
    return Ask(text, caption, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

bool QtPrompts::ChooseSaveFile(const std::string& title, const std::string& defaultName,
                               const std::string& defaultExt, const std::string& filter,
                               std::string* path)
{
    ProgramFileDialog dialog(DialogOwner(), QString::fromStdString(title), true);
    dialog.setNameFilter(QtFileFilter(filter));
    dialog.setDefaultSuffix(QString::fromStdString(defaultExt));
    // The replace question is ours: Qt's own knows only the exact name, while a
    // save replaces a file whatever the case of its name.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QFileInfo start(QString::fromStdString(defaultName));
    if (start.isAbsolute()) dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        const std::string chosen = dialog.selectedFiles().front().toStdString();
        const std::string question = ReplaceQuestion(chosen);
        if (question.empty() || Ask(question, title, QMessageBox::Yes | QMessageBox::No) == Yes) {
            *path = chosen;
            return true;
        }
    }
}

bool QtPrompts::ChooseOpenFile(const std::string& title, const std::string& filter,
                               std::string* path)
{
    ProgramFileDialog dialog(DialogOwner(), QString::fromStdString(title), false);
    dialog.setNameFilter(QtFileFilter(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().front().toStdString();
    return true;
}

bool QtPrompts::ChooseOpenFileIn(const std::string& title, const std::string& folder,
                                 const std::string& proposedName, const std::string& defaultExt,
                                 const std::string& filter, std::string* path)
{
    ProgramFileDialog dialog(DialogOwner(), QString::fromStdString(title), false);
    dialog.setNameFilter(QtFileFilter(filter));
    dialog.setDefaultSuffix(QString::fromStdString(defaultExt));
    if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
    if (!proposedName.empty()) dialog.selectFile(QString::fromStdString(proposedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *path = dialog.selectedFiles().front().toStdString();
    return true;
}

bool QtPrompts::AskPassword(const std::string& caption, long* value)
{
    CProjectPasswordDlg dlg(DialogOwner());
    if (!caption.empty()) dlg.setWindowTitle(QString::fromStdString(caption));
    if (dlg.exec() != QDialog::Accepted) return false;
    *value = dlg.m_nPassword;
    return true;
}

void QtPrompts::OpenWithDesktop(const std::string& path, const std::string& failure)
{
    const QString text = QString::fromStdString(failure);
    DesktopHandOver::Start(
        HandOverCommands(QString::fromStdString(path),
                         [](const QString& name) { return QStandardPaths::findExecutable(name); }),
        HandOverEnvironment(QProcessEnvironment::systemEnvironment()),
        [text] { ShowMessage(DialogOwner(), text); });
}
