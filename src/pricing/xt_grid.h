// CXTGridCtrl: the table of a project window. It shows one of the eleven
// project tables at a time, each data row carrying its record of the project as
// the item data of column 0, and holds what every calculation of the project
// works through: the links to the application, the main frame's libraries and
// services, and the document, and the formula variable table.
//
// The grid holds no window; the project view (pricing/widgets) shows it through
// the grid view of the platform layer, and the main frame reaches it through
// IMainFrameServices.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/evaluator.h"
#include "platform/grid.h"

class CKORVANTEApp;
class CKORVANTEDoc;
class SystemLibraries;
class CCSXM;
class CQDXMO;
class CWNBFO;
class CQDDEO;
class CXCLO;

// The eleven tables of a project window, in tab order.
enum XTTable : int {
    kTabOverview = 0,     // 工程概况
    kTabFeeRates,         // 费率设置
    kTabBill,             // 项目清单
    kTabMeasure1,         // 措施(一)
    kTabMeasure2,         // 措施(二)
    kTabMeasureProgram,   // 措施项目
    kTabSporadic,         // 零星项目
    kTabOtherProgram,     // 其他项目
    kTabFeeProgram,       // 规费项目
    kTabCostProgram,      // 工程造价
    kTabMaterialPrices,   // 材料报价
    kTabCount
};

// What the grid needs of the main frame. The Qt main frame implements it; tests
// use a small fake.
class IMainFrameServices {
public:
    virtual ~IMainFrameServices() = default;
    // The system libraries the main frame owns (never null while a frame exists).
    virtual SystemLibraries* Libraries() = 0;
    // Writes a text into a control of the dialog bar (1097, 1098, 1099).
    virtual void SetDialogBarText(int controlId, const std::string& text) = 0;
    // Sends a chosen menu command along the main frame's command route.
    virtual void RouteCommand(int commandId) = 0;
};

class CXTGridCtrl : public CGridCtrl {
public:
    CXTGridCtrl();
    ~CXTGridCtrl() override;

    // ---- Links (not owned) ----
    CKORVANTEApp* m_pApp = nullptr;
    IMainFrameServices* m_pFrame = nullptr;
    CKORVANTEDoc* m_pDoc = nullptr;

    // The formula variable table every calculation of the project uses.
    VarTable m_mapVars;

    // The table shown, 0..10.
    int m_nCurTab = kTabOverview;

    // ---- pricing engine ----
    // ---- end pricing engine ----
};
