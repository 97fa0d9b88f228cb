// 下载材料信息价: the server address and the period, then the download with
// its progress. While a download runs only 取消 acts: it stops the download,
// as closing the window does; the window closes after any outcome but a
// typed address the settings cannot keep, which shows the stored one again.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "libraries/info_price_download.h"

namespace Ui {
class CInfoPriceDownloadDlg;
}

class CInfoPriceDownloadDlg : public QDialog {
    Q_OBJECT
public:
    CInfoPriceDownloadDlg(CInfoPriceDownload::Options options, IPrompts* prompts,
                          QWidget* parent = nullptr);
    ~CInfoPriceDownloadDlg() override;

    std::string m_strAddress;
    std::string m_strYear = "2004";
    std::string m_strPeriod = "01";

    // Fills the lists, reads the address from the settings and shows the
    // members. Runs when the dialog is first shown.
    void OnInitDialog();
    // 下载.
    void OnOK();

    CInfoPriceDownload& Download() { return m_download; }
    Ui::CInfoPriceDownloadDlg& Form() { return *m_ui; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReadControls();
    void WriteControls();
    void SetRunning(bool running);

    std::unique_ptr<Ui::CInfoPriceDownloadDlg> m_ui;
    CInfoPriceDownload::Options m_options;
    CInfoPriceDownload m_download;
    bool m_initialised = false;
};
