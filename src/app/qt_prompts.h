// The program's answers to IPrompts: message boxes, file dialogs and the
// project password dialog, over the window that is active at the moment.
#pragma once
#include <QFileDialog>
#include <QString>

#include <memory>

#include "platform/prompts.h"

class QDialog;
class QWidget;

// The program's file dialog: its labels in the program's words, the columns
// of its detail view as wide as their texts, and, when it opens a file, a
// name typed in another letter case taken for the file of that name on the
// disk, as every other lookup of the program does: its 打开 button is enabled
// for such a name, and Enter or the button opens the file.
class ProgramFileDialog : public QFileDialog {
public:
    ProgramFileDialog(QWidget* owner, const QString& title, bool save);
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The file on the disk the one chosen name stands for when it names no
    // file exactly but does without regard to case; empty otherwise.
    QString CaseBlindChoice() const;
    // Enables the accept button that Qt greyed for a name only the case-blind
    // lookup finds.
    void EnableForCaseBlindName();

    bool m_bSave;
};

class QtPrompts : public IPrompts {
public:
    void Message(const std::string& text, const std::string& caption = {},
                 Icon icon = IconWarning) override;
    Answer AskYesNo(const std::string& text, const std::string& caption = {}) override;
    Answer AskYesNoCancel(const std::string& text, const std::string& caption = {}) override;
    bool ChooseSaveFile(const std::string& title, const std::string& defaultName,
                        const std::string& defaultExt, const std::string& filter,
                        std::string* path) override;
    bool ChooseOpenFile(const std::string& title, const std::string& filter,
                        std::string* path) override;
    bool ChooseOpenFileIn(const std::string& title, const std::string& folder,
                          const std::string& proposedName, const std::string& defaultExt,
                          const std::string& filter, std::string* path) override;
    bool AskPassword(const std::string& caption, long* value) override;
    void OpenWithDesktop(const std::string& path, const std::string& failure) override;
};

// "描述(*.ext)|*.ext|...||" as the system writes filters, in Qt's form
// "描述(*.ext);;...". The patterns of each pair are taken from its second half.
QString QtFileFilter(const std::string& filter);

// The window message boxes and dialogs belong to: the active window, else the
// program's main window.
QWidget* DialogOwner();

// One message box with an OK button; an empty caption gives the main title.
// A text taller than the screen lets a box be (the notes of many folders
// joined) scrolls inside it, its button in sight. MessageDialog makes the
// box without showing it.
std::unique_ptr<QDialog> MessageDialog(QWidget* owner, const QString& text, const QString& caption = {},
                                       IPrompts::Icon icon = IPrompts::IconWarning);
void ShowMessage(QWidget* owner, const QString& text, const QString& caption = {},
                 IPrompts::Icon icon = IPrompts::IconWarning);
