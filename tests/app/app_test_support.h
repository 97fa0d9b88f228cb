// Shared pieces of the window tests: a QApplication for the whole program, a
// temporary start-up folder, and a driver for modal dialogs.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "app/mainframe.h"
#include "model/application.h"
#include "platform/prompts.h"

// Answers the next modal dialogs as they come up, one function each; every
// message box text seen is kept.
class ModalDriver {
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalDriver(std::vector<Step> steps) : m_steps(std::move(steps)) { Arm(); }
    ~ModalDriver() { m_timer.stop(); }

    std::vector<QString> messages;
    bool Done() const { return m_next >= m_steps.size(); }

    static Step Accept() { return [](QWidget* w) { static_cast<QDialog*>(w)->accept(); }; }
    static Step Reject() { return [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }; }
    // Types texts into the dialog's line edits named, then presses accept().
    static Step Fill(std::vector<std::pair<QString, QString>> fields)
    {
        return [fields](QWidget* w) {
            for (const auto& [name, text] : fields)
                if (auto* edit = w->findChild<QLineEdit*>(name)) edit->setText(text);
            QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        };
    }

private:
    void Arm()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->property("driven").toBool()) return;
            w->setProperty("driven", true);
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                messages.push_back(box->text());
                box->accept();
                return;
            }
            if (m_next >= m_steps.size()) return;
            m_steps[m_next++](w);
        });
        m_timer.start();
    }

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QTimer m_timer;
};

// The main window's options over the application's start-up folder, with the
// scripted answers and no splash.
inline CMainFrame::Options MainFrameOptions(const CKORVANTEApp& app, IPrompts& prompts)
{
    CMainFrame::Options o;
    o.rootDir = app.m_strRootDir;
    o.libDir = app.m_strLibDir;
    o.suppDir = app.m_strSuppDir;
    o.prompts = &prompts;
    o.splash = false;
    return o;
}

// A main window over a temporary start-up folder (or the one given), shown,
// with scripted answers to its questions.
struct ShownMainFrame {
    QTemporaryDir root;
    ScriptedPrompts prompts;
    std::unique_ptr<CMainFrame> frame;

    explicit ShownMainFrame(const std::string& rootDir = {})
    {
        CMainFrame::Options o;
        o.rootDir = rootDir.empty() ? root.path().toStdString() : rootDir;
        o.libDir = (root.path() + "/系统库").toStdString();
        o.suppDir = (root.path() + "/补充").toStdString();
        o.prompts = &prompts;
        o.splash = false;
        frame = std::make_unique<CMainFrame>(o);
        EXPECT_TRUE(frame->OnCreate());
        frame->show();
        QApplication::processEvents();
    }
};
