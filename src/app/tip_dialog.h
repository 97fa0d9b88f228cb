// 岚澈提示窗口: one tip of the day at a time, with the profile values that
// remember where the next tip starts.
#pragma once
#include <QDialog>
#include <QSettings>
#include <memory>

#include "model/tips.h"

namespace Ui {
class CTipOfDayDlg;
}

// The tip values of the profile (group "Tip").
TipProfile ReadTipProfile(QSettings& settings);
// Writes the values that differ from `stored` (what the profile holds as this
// copy read or last wrote it), which then takes them: a value left as it was
// is not written back over another running copy's.
void WriteTipProfile(QSettings& settings, const TipProfile& profile, TipProfile& stored);

class CTipOfDayDlg : public QDialog {
    Q_OBJECT
public:
    // Reads the first tip to show at once; the stored position moves on by one
    // tip with every dialog made, shown or not. `folder` is the start-up folder.
    CTipOfDayDlg(const std::string& folder, QSettings& settings, QWidget* parent = nullptr);
    ~CTipOfDayDlg() override;

    // Whether the tips are shown at start-up (read at construction).
    bool ShowAtStartup() const;
    const TipOfDay& Tip() const { return *m_tip; }
    Ui::CTipOfDayDlg& Form() { return *m_ui; }

    int exec() override;

public slots:
    void OnNextTip();
    void accept() override;  // 退出

private:
    void ShowTip();

    QSettings& m_settings;
    TipProfile m_profile;
    TipProfile m_stored;  // the values as the profile holds them
    std::unique_ptr<TipOfDay> m_tip;
    std::unique_ptr<Ui::CTipOfDayDlg> m_ui;
};
