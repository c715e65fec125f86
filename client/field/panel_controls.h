#pragma once
// The controls of the in-view interface, built on TZPanel:
//
//   TZAPanel         a text label
//   TButtonPanel     a textured push button with a caption and a click event
//   TEditPanel       a one-line text entry that takes typed characters while
//                    it holds the map's keyboard focus
//   TListPanelItem   one row of a list
//   TListPanel       a titled list of twenty rows, shown exactly while a
//                    thing is set
//
// Every control has its own Text (the label's, button's, entry's or row's
// text) beside the hover Caption of TZPanel. The button, entry and list
// faces are centred on their position and drawn with half-extents equal to
// their size fields, so they are twice as wide and high as those fields.
//
// Texts are changed under the world lock (SetText, SetTitle, SetThing take
// it) because the render thread draws them.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "client/field/zpanel.h"
#include "client/world/string_lists.h"

namespace zarvo {

// The textures of the controls' faces, each loaded from the program's
// "images\<name>.bmp": the button, the button while hovered, the text entry
// and the list background.
inline constexpr const char* kButtonTexture = "zv_Button";
inline constexpr const char* kButtonHoverTexture = "zv_Buttonh";
inline constexpr const char* kEditTexture = "zv_BKG03";
inline constexpr const char* kListTexture = "zv_BKG02";

// ============================================================================
// TZAPanel: a label
// ============================================================================
class TZAPanel : public TZPanel {
    ZARVO_THING_CLASS(TZAPanel)
public:
    // Picking pass: a rectangle centred on the origin with half-extents
    // (width, height); both passes: the text in font 1 from the origin.
    void DrawSelf(bool picking) override;

    void SetText(std::string_view text);

    std::string Text;
};

// ============================================================================
// TButtonPanel: a push button
// ============================================================================
class TButtonPanel : public TZPanel {
    ZARVO_THING_CLASS(TButtonPanel)
public:
    // 0.05 x 0.05.
    void Create() override;
    // The hint, then OnClick with the button.
    void Click() override;
    // "zv_Button", or "zv_Buttonh" while hovered (both with alpha from
    // brightness, threshold 25); the text in font 0 centred by its length.
    void DrawSelf(bool picking) override;

    void SetText(std::string_view text);

    vn3d::TTextureClass* NormalTexture = nullptr;
    vn3d::TTextureClass* HighlightTexture = nullptr;
    std::function<void(TButtonPanel*)> OnClick;
    std::string Text;
};

// ============================================================================
// TEditPanel: a one-line entry
// ============================================================================
class TEditPanel : public TZPanel {
    ZARVO_THING_CLASS(TEditPanel)
public:
    // 0.03 x 0.03.
    void Create() override;
    // The hint, then the entry takes the map's keyboard focus.
    void Click() override;
    // "zv_BKG03", then the text in font 0.
    void DrawSelf(bool picking) override;
    // A printable character (code 31 and above) is appended while the text
    // is shorter than MaxLength; Backspace deletes the last character;
    // Enter goes to the parent panel's KeyPress; anything else is ignored.
    // OnChange follows in every case.
    void KeyPress(char character) override;

    void SetText(std::string_view text);
    std::string GetText() const;

    vn3d::TTextureClass* Background = nullptr;
    std::function<void(TEditPanel*)> OnChange;
    std::int32_t MaxLength = 0;
    std::string Text;
};

// ============================================================================
// TListPanelItem, TListPanel: a list of twenty rows
// ============================================================================
class TListPanelItem : public TZPanel {
    ZARVO_THING_CLASS(TListPanelItem)
public:
    // 0.2 x 0.025.
    void Create() override;
    // The hint, then the parent list's ItemClicked with this row.
    void Click() override;
    // Picking pass: the row's pick area right of and above its position;
    // both passes: the text in font 1.
    void DrawSelf(bool picking) override;

    void SetText(std::string_view text);

    std::int32_t RowIndex = 0;
    std::string Text;
};

class TListPanel : public TZPanel {
    ZARVO_THING_CLASS(TListPanel)
public:
    static constexpr int kRowCount = 20;

    // Hidden, 0.2 x 0.6 at (0.75, 0, 0).
    void Create() override;
    // The title label and the twenty rows, as children and things of the
    // map.
    void AddParts(TWorld* map) override;
    // "zv_BKG02" (alpha from brightness, threshold 50) with half-extents
    // (0.2, 0.6).
    void DrawSelf(bool picking) override;
    // A selection change hides the list unless the shown thing is the one
    // and only selected thing.
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    void ForgetThing(Thing* gone) override;

    // A row was clicked; nothing here.
    /* 43 */ virtual void ItemClicked(TListPanelItem* item);
    // Stores the thing; the list is shown exactly while it is not nothing.
    /* 44 */ virtual void SetThing(Thing* thing);

    void SetTitle(std::string_view text);
    // The texts of the rows, in order ("" for a row without an entry).
    std::array<std::string, kRowCount> RowTexts() const;

    Thing* ShownThing = nullptr;
    TStringList ItemTexts;
    TZAPanel* Title = nullptr;
    vn3d::TTextureClass* Background = nullptr;
    std::array<TListPanelItem*, kRowCount> Rows{};

protected:
    // Sorts the item texts alphabetically ignoring letter case.
    void SortItemTexts();
    // Rows 0..19 take the first twenty item texts; the others are emptied.
    void ShowItemTexts();
};

}  // namespace zarvo
