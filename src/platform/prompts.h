// The one way logic below the windows asks the person something. The program
// answers with Qt dialogs; tests answer from a script.
#pragma once
#include <string>
#include <vector>

class IPrompts {
public:
    enum Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };
    // The icon of a message box.
    enum Icon { IconWarning, IconError, IconInformation };

    virtual ~IPrompts() = default;

    // A message with an OK button. An empty caption means the application title.
    virtual void Message(const std::string& text, const std::string& caption = {},
                         Icon icon = IconWarning) = 0;
    // A question with Yes and No; returns Yes or No.
    virtual Answer AskYesNo(const std::string& text, const std::string& caption = {}) = 0;
    // A question with Yes, No and Cancel.
    virtual Answer AskYesNoCancel(const std::string& text, const std::string& caption = {}) = 0;

    // File dialogs. `filter` is "描述(*.ext)|*.ext|...||" as the system writes them.
    // Return false when the person cancels; the chosen path goes to *path.
    // The save dialog asks before replacing a file the save would replace,
    // whatever the letter case of its name (ReplaceQuestion); No shows the
    // dialog again.
    virtual bool ChooseSaveFile(const std::string& title, const std::string& defaultName,
                                const std::string& defaultExt, const std::string& filter,
                                std::string* path) = 0;
    virtual bool ChooseOpenFile(const std::string& title, const std::string& filter,
                                std::string* path) = 0;
    // An open dialog that starts in `folder` with `proposedName` in its name
    // field; `defaultExt` goes onto a typed name without one. The plain form
    // starts where the dialog likes.
    virtual bool ChooseOpenFileIn(const std::string& title, const std::string& folder,
                                  const std::string& proposedName, const std::string& defaultExt,
                                  const std::string& filter, std::string* path)
    {
        (void)folder;
        (void)proposedName;
        (void)defaultExt;
        return ChooseOpenFile(title, filter, path);
    }

    // A numeric password (the project password dialog): false when cancelled.
    virtual bool AskPassword(const std::string& caption, long* value) = 0;

    // Opens a file in the desktop's program for its kind (a written workbook
    // in the spreadsheet program), or, when the desktop has none, in the one
    // the system starts itself. `failure` is shown when no program opened it;
    // that may be known only after the call has returned.
    virtual void OpenWithDesktop(const std::string& path, const std::string& failure)
    {
        (void)path;
        Message(failure);
    }
};

// The question the save dialog asks before a save replaces an existing file:
// empty when nothing would be replaced. The name is the one on the disk, which
// may differ in case from the name chosen.
std::string ReplaceQuestion(const std::string& chosenPath);

// A scripted answerer for tests and for headless tools: records every message
// and answers questions from queues (default answers when a queue is empty).
class ScriptedPrompts : public IPrompts {
public:
    std::vector<std::string> messages;          // every text shown, in order
    std::vector<Icon> icons;                    // the icon of each Message, in order
    std::vector<Answer> yesNoAnswers;           // consumed front to back
    Answer defaultYesNo = No;
    std::vector<std::string> savePaths;         // "" = cancel
    // The arguments of every save dialog shown, and the replace questions it
    // asked (answered from replaceAnswers, Yes when that is empty).
    struct SaveDialog {
        std::string title, defaultName, defaultExt, filter;
    };
    std::vector<SaveDialog> saveDialogs;
    std::vector<std::string> replaceQuestions;
    std::vector<Answer> replaceAnswers;
    std::vector<std::string> openPaths;         // "" = cancel
    // The arguments of every open dialog shown through ChooseOpenFileIn.
    struct OpenDialog {
        std::string title, folder, proposedName, defaultExt, filter;
    };
    std::vector<OpenDialog> openDialogs;
    std::vector<long> passwords;                // -1 = cancel
    std::vector<std::string> openedFiles;       // every file handed to the desktop
    bool desktopOpens = true;                   // false: OpenWithDesktop shows its failure

    void Message(const std::string& text, const std::string&, Icon icon = IconWarning) override
    {
        messages.push_back(text);
        icons.push_back(icon);
    }
    Answer AskYesNo(const std::string& text, const std::string&) override
    {
        messages.push_back(text);
        return Next(yesNoAnswers, defaultYesNo);
    }
    Answer AskYesNoCancel(const std::string& text, const std::string&) override
    {
        messages.push_back(text);
        return Next(yesNoAnswers, Cancel);
    }
    bool ChooseSaveFile(const std::string& title, const std::string& defaultName,
                        const std::string& defaultExt, const std::string& filter,
                        std::string* path) override
    {
        for (;;) {
            saveDialogs.push_back({title, defaultName, defaultExt, filter});
            if (!Take(savePaths, path)) return false;
            const std::string question = ReplaceQuestion(*path);
            if (question.empty()) return true;
            replaceQuestions.push_back(question);
            if (Next(replaceAnswers, Yes) == Yes) return true;
        }
    }
    bool ChooseOpenFile(const std::string&, const std::string&, std::string* path) override
    {
        return Take(openPaths, path);
    }
    bool ChooseOpenFileIn(const std::string& title, const std::string& folder,
                          const std::string& proposedName, const std::string& defaultExt,
                          const std::string& filter, std::string* path) override
    {
        openDialogs.push_back({title, folder, proposedName, defaultExt, filter});
        return Take(openPaths, path);
    }
    void OpenWithDesktop(const std::string& path, const std::string& failure) override
    {
        openedFiles.push_back(path);
        if (!desktopOpens) Message(failure, {});
    }
    bool AskPassword(const std::string&, long* value) override
    {
        if (passwords.empty()) return false;
        long v = passwords.front();
        passwords.erase(passwords.begin());
        if (v < 0) return false;
        *value = v;
        return true;
    }

private:
    template <class T>
    static T Next(std::vector<T>& q, T fallback)
    {
        if (q.empty()) return fallback;
        T v = q.front();
        q.erase(q.begin());
        return v;
    }
    static bool Take(std::vector<std::string>& q, std::string* out)
    {
        if (q.empty()) return false;
        std::string v = q.front();
        q.erase(q.begin());
        if (v.empty()) return false;
        *out = v;
        return true;
    }
};
