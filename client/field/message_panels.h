#pragma once
// The message and query windows of a map: a box of text lines with an "Ok"
// button (TMessageWindow) and the same with a "Cancel" button beside it
// (TQueryWindow). World objects show texts in the map's message window: a
// note shows its note text, a modifier display its modifier's text. Callers
// fill Text (add lines or set the whole text, calling TextChanged after
// each change), then ShowWindow.
//
// Ok and Cancel hand the window's Ok or Cancel scripts to the script
// gateway as one named map script, then close the window; the client fills
// neither list itself and installs no script engine, so the requests are
// dropped there.
//
// One message window and one query window per map (the map's MessageWindow
// and QueryWindow), not for the root's default world, made by the
// map-created hook of this unit.
//
// Threads: drawn on the render thread; clicked and keyed on the field's
// message thread; filled by whichever thread handles the world event. Each
// operation takes the world lock; the script gateway is called without it.

#include <cstdint>
#include <string>
#include <vector>

#include "client/field/panel_controls.h"
#include "client/world/panel_base.h"
#include "client/world/string_lists.h"

namespace zarvo {

class TWorld;

// The message and query windows' face, loaded from the program's
// "images\<name>.bmp".
inline constexpr const char* kMessageWindowTexture = "zv_BKG04";

// ============================================================================
// TMessageWindow
// ============================================================================
class TMessageWindow : public TBaseMessageWindow {
    ZARVO_THING_CLASS(TMessageWindow)
public:
    // 0.25 x 0.25 at (0, 0.7, 0), hidden; LocalOnly. Like every in-view
    // panel it keeps its place on a map reset, does not sink to the ground
    // and has no model of its own.
    void Create() override;
    // The Ok button, as a child and a thing of the map. NewPanel calls it.
    virtual void AddParts(TWorld* map);

    // The Cancel scripts go to the script gateway; then the window closes.
    void CancelClick() override;
    // The same with the Ok scripts.
    void OkClick() override;
    // Shown, then laid out for its lines: at least 20 characters (0.01
    // each) wide and 0.4 high (0.04 per line), its top at 0.8, the buttons
    // 0.15 above its bottom.
    void ShowWindow() override;
    // The longest line (the first of equally long ones) sets the width from
    // its drawn width, and the Ok button moves 0.1 inside the right edge; a
    // text without a non-empty line changes nothing.
    void TextChanged() override;
    // Hidden (the key focus released), then both script lists emptied.
    void Close() override;
    // Clicking the box does nothing.
    void Click() override {}
    // The face and the buttons 0.1 nearer.
    void Render(std::int32_t pass) override;
    // "zv_BKG04" centred on the position with half-extents (width, height),
    // then the lines in font 1 from the top left.
    void DrawSelf(bool picking) override;
    void ForgetThing(Thing* gone) override;

    // The lines shown (taken under the world lock).
    std::vector<std::string> Lines() const;

    TStringList OkScripts;
    TStringList CancelScripts;
    TButtonPanel* OkButton = nullptr;
    // Nothing in a plain message window.
    TButtonPanel* CancelButton = nullptr;
    vn3d::TTextureClass* Background = nullptr;

protected:
    // TextChanged's layout; answers whether the text had a non-empty line.
    bool LayOutForText();
    // The scripts of the list go to the script gateway, then the window
    // closes.
    void RunScriptsAndClose(TStringList& scripts);
};

// ============================================================================
// TQueryWindow
// ============================================================================
class TQueryWindow : public TMessageWindow {
    ZARVO_THING_CLASS(TQueryWindow)
public:
    // The Ok button, then the Cancel button at (0, -0.15), 0.02 wider.
    void AddParts(TWorld* map) override;
    // The message window's layout; the Cancel button follows 0.1 left of
    // the Ok button.
    void TextChanged() override;
};

// The text of a script list as one script: every line followed by CR LF.
std::string JoinedScript(const TStringList& scripts);

// The map-created hook of the message windows: the hook it replaced first,
// then, unless the map is the root's default world, the map's message and
// query windows.
void AttachMessageWindows(TWorld* map);
// Chains AttachMessageWindows onto the map-created hook; call once, on the
// uMessageWindow line of the start-up.
void InitMessageWindows();

}  // namespace zarvo
