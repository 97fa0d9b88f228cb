// 选择材料信息价格: the region and the information-price file of a project.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "libraries/info_price_choice.h"
#include "model/record_base.h"

class IPrompts;
class QComboBox;
class QRadioButton;
class CCLMLO;
class CXCLO;

namespace Ui {
class CInfoPriceFileDlg;
}

class CInfoPriceFileDlg : public QDialog {
    Q_OBJECT
public:
    explicit CInfoPriceFileDlg(std::string infoPriceDir, QWidget* parent = nullptr);
    ~CInfoPriceFileDlg() override;

    CInfoPriceFileChoice m_choice;
    // Tells of a typed file name the project file cannot keep (may be null).
    IPrompts* m_pPrompts = nullptr;
    // Handed in by the opener; the dialog does not use them.
    OwningList<CXCLO>* m_pInfoPriceList = nullptr;
    CodeMap<CXCLO>* m_pInfoPriceMap = nullptr;
    CCLMLO* m_pMaterialRoot = nullptr;

    // Lists the files and enables 详细材料价格信息 as the opener asked. Runs
    // when the dialog is first shown.
    void OnInitDialog();
    // A region radio was chosen.
    void OnRegion(int region);

    QRadioButton* Radio(int region) const;  // 1045 + 2 x region
    QComboBox* Combo(int region) const;     // 1046 + 2 x region
    Ui::CInfoPriceFileDlg& Form() { return *m_ui; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReadControls();

    std::unique_ptr<Ui::CInfoPriceFileDlg> m_ui;
    std::string m_infoPriceDir;
    bool m_initialised = false;
};
