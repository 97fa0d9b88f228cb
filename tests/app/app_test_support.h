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
#include <functional>
#include <string>
#include <vector>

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
