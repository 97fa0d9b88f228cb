// The concrete conversion dialog (砼换算窗口): picks one concrete mix of the
// semi-finished library by seven attributes chosen with radio buttons, and
// shows at once which product matches. It only chooses; it changes no data.
// The window (pricing/widgets) shows the selections, the enabling and the
// result text kept here, and calls the two handlers on every click.
#pragma once
#include <array>
#include <string>
#include <vector>

class CHLO;
class IMainFrameServices;

class CConcreteConvertDlg {
public:
    static constexpr int kTemplateId = 172;
    static constexpr int kResultTextId = 1180;
    static constexpr int kConfirmId = 1179;
    static constexpr const char* kCaption = "砼换算窗口";
    static constexpr const char* kResultPrefix = "对应选中的半成品:";
    static constexpr const char* kNoMatch = "对应选中的半成品:无此类砼!!!";

    // The radio groups, in the order of their selections.
    enum Group { kType = 0, kGrade, kCement, kSize, kAggregate, kImpermeability, kPumping, kGroupCount };

    // One radio button: its control id, its label and the text it searches.
    struct Option {
        int id;
        const char* label;
        const char* search;
    };
    // The options of a group in index order.
    static const std::vector<Option>& Options(int group);
    // The caption of a group's box.
    static const char* GroupCaption(int group);

    IMainFrameServices* m_pFrame = nullptr;  // whose semi-finished library is searched
    const CHLO* m_pResult = nullptr;          // a product of that library, or none
    std::string m_strResultText;              // text 1180

    // The 0-based selection of each group, -1 when none is checked.
    std::array<int, kGroupCount> m_nSelection;
    // Enabling of every option of every group (the type buttons always stay enabled).
    std::array<std::vector<bool>, kGroupCount> m_bEnabled;

    CConcreteConvertDlg();

    // A type button was clicked: the type's defaults, enabling and a search.
    void OnSelectType(int index);
    // An option of the six other groups was clicked: a search.
    void OnSelectOption(int group, int index);
    // The first product of the library whose seven texts equal the search texts
    // of the selections; also writes the result text.
    const CHLO* FindMixProduct();
    // The search text of a group's selection ("" when none).
    std::string SearchText(int group) const;
    bool IsEnabled(int group, int index) const;
};
