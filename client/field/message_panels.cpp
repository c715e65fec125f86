/*
 * Gives each map other than the default one a message window and a query window, drawn inside the
 * view. A hook on map creation builds them hidden and stores them in the map. A text change sets
 * the box's width and the buttons' places, and ShowWindow sizes the box again and makes it
 * visible. Either button joins its list of script lines, runs the result without the world lock,
 * then closes the window, which empties both lists.
 */
#include "client/field/message_panels.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>

#include "client/field/zpanel.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/root.h"
#include "client/world/script_gateway.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"

namespace zarvo {

namespace {

// The hook that was installed before this one; AttachMessageWindows calls it first, so the chain
// stays whole.
TWorldProc previousWorldCreated = nullptr;

// Layout of ShowWindow.
constexpr std::size_t kMinLineChars = 20;
constexpr float kCharWidth = 0.01f;
constexpr float kLineHeight = 0.04f;
constexpr float kMinHeight = 0.4f;
constexpr float kTopY = 0.8f;
constexpr float kButtonRise = 0.15f;
// Layout of TextChanged.
constexpr float kTextMargin = 0.05f;
constexpr float kOkInset = 0.1f;
constexpr float kCancelGap = 0.1f;
// The drawn lines.
constexpr float kLineStep = 0.05f;

// The background's texture points: the picture lies turned on the box.
std::array<TFanVertex, 5> BoxRim(float w, float h) {
    // The box reaches w and h to each side of its origin, so ViewWidth and ViewHeight are half
    // sizes here. The first corner is repeated at the end to close the fan.
    return {{{-w, h, 1.0f, 0.0f}, {w, h, 1.0f, 1.0f}, {w, -h, 0.0f, 1.0f}, {-w, -h, 0.0f, 0.0f}, {-w, h, 1.0f, 0.0f}}};
}

TButtonPanel* NewButton(TWorld* map, TBasePanel* window, const char* text, float x, float y) {
    auto* button = NewThing<TButtonPanel>();
    button->Text = text;
    button->SetX(x);
    button->SetY(y);
    AddPanelChild(map, window, button);
    return button;
}

}  // namespace

// Every line gets a line end, including the last. An empty list gives an empty text, which
// RunScriptsAndClose takes as nothing to run, while a list holding one blank line does not.
std::string JoinedScript(const TStringList& scripts) {
    std::string text;
    for (const std::string& line : scripts.Strings) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// ============================================================================
// TMessageWindow
// ============================================================================

void TMessageWindow::Create() {
    TBaseMessageWindow::Create();
    ViewHeight = 0.25f;
    ViewWidth = 0.25f;
    LocalOnly = 1;
    // A map reset removes resettable local things, and a falling thing
    // would sink to the ground under the view: the window is neither.
    Resettable = 0;
    FallSpeed = 0;
    OwnsModel = 0;
    SetX(0.0f);
    SetY(0.7f);
    SetZ(0.0f);
    SetVisible(0);
}

void TMessageWindow::AddParts(TWorld* map) {
    OkButton = NewButton(map, this, "Ok", 0.15f, -0.15f);
    // The handler holds a bare pointer to the window, so the button must not be clicked once the
    // window is gone.
    OkButton->OnClick = [this](TButtonPanel*) { OkClick(); };
}

void TMessageWindow::CancelClick() { RunScriptsAndClose(CancelScripts); }

void TMessageWindow::OkClick() { RunScriptsAndClose(OkScripts); }

void TMessageWindow::RunScriptsAndClose(TStringList& scripts) {
    std::string text;
    TWorld* map = nullptr;
    {
        TWorldLockGuard lock(WorldLock());
        // Joined into a local copy, because the lock is released before the script runs and Close
        // empties the list.
        text = JoinedScript(scripts);
        map = GetWorld();
    }
    // A script engine may take locks of its own: it runs without the
    // world's.
    if (!text.empty() && ScriptGateway) ScriptGateway->RunNamedScript(map, text, 0);
    Close();
}

void TMessageWindow::Close() {
    TWorldLockGuard lock(WorldLock());
    TBaseMessageWindow::Close();
    // Both lists go whichever button was used, so scripts have to be set again for the next
    // message.
    OkScripts.Clear();
    CancelScripts.Clear();
}

void TMessageWindow::ShowWindow() {
    TWorldLockGuard lock(WorldLock());
    SetVisible(1);
    std::size_t longest = kMinLineChars;
    for (const std::string& line : Text.Strings) longest = std::max(longest, line.size());
    // Replaces the width measured by LayOutForText. A longest line of 30 characters gives 0.3, and
    // anything up to 20 gives 0.2.
    ViewWidth = static_cast<float>(longest) * kCharWidth;
    // Up to ten lines fit the minimum of 0.4; 15 lines give 0.6.
    ViewHeight = std::max(kMinHeight, static_cast<float>(Text.Count()) * kLineHeight);
    for (TButtonPanel* button : {OkButton, CancelButton})
        if (button) button->SetY(-ViewHeight + kButtonRise);
    // The origin is the box's centre, so this keeps the upper edge at 0.8 for any height: a half
    // height of 0.6 puts the centre at 0.2.
    SetY(kTopY - ViewHeight);
}

void TMessageWindow::TextChanged() { LayOutForText(); }

// Picks the line with the most characters, the first one on a tie. Returns false and leaves the
// layout alone when every line is empty. A measured width of 0.6 gives a half width of 0.35 and
// puts the Ok button at 0.25.
bool TMessageWindow::LayOutForText() {
    TWorldLockGuard lock(WorldLock());
    const std::string* longest = nullptr;
    for (const std::string& line : Text.Strings)
        if (!line.empty() && (!longest || line.size() > longest->size())) longest = &line;
    if (!longest) return false;
    ViewWidth = TextWidth(*longest, 0) * 0.5f + kTextMargin;
    if (OkButton) OkButton->SetX(ViewWidth - kOkInset);
    return true;
}

void TMessageWindow::Render(std::int32_t pass) { RenderPanelTree(*this, pass); }

void TMessageWindow::DrawSelf(bool picking) {
    TWorld* map = GetWorld();
    // Looked up on the first draw and then kept; if nothing comes back, the next draw tries again.
    if (!Background) {
        TPanelTextureSetup setup;
        setup.AlphaFromBrightness = true;
        setup.AlphaThreshold = 105;
        Background = FindOrLoadPanelTexture(map, kMessageWindowTexture, setup);
    }
    const float w = ViewWidth;
    const float h = ViewHeight;
    const std::array<TFanVertex, 5> rim = BoxRim(w, h);
    DrawTexturedFan(map, Background, rim);
    // The box alone is enough for a pick, so the text is left out of that pass.
    if (picking) return;
    glColor3ub(255, 255, 255);
    for (std::size_t i = 0; i < Text.Strings.size(); ++i)
        DrawText(Text.Strings[i], 1, -w + kTextMargin, h - 0.1f - kLineStep * static_cast<float>(i), -0.05f);
}

void TMessageWindow::ForgetThing(Thing* gone) {
    TBaseMessageWindow::ForgetThing(gone);
    if (!gone) return;
    if (OkButton == gone) OkButton = nullptr;
    if (CancelButton == gone) CancelButton = nullptr;
}

std::vector<std::string> TMessageWindow::Lines() const {
    TWorldLockGuard lock(WorldLock());
    return Text.Strings;
}

// ============================================================================
// TQueryWindow
// ============================================================================

void TQueryWindow::AddParts(TWorld* map) {
    TMessageWindow::AddParts(map);
    CancelButton = NewButton(map, this, "Cancel", 0.0f, -0.15f);
    CancelButton->ViewWidth += 0.02f;
    CancelButton->OnClick = [this](TButtonPanel*) { CancelClick(); };
}

void TQueryWindow::TextChanged() {
    // LayOutForText takes the same lock again, so it must allow nested use by one thread.
    TWorldLockGuard lock(WorldLock());
    // LayOutForText has to run first because it moves the Ok button: with Ok at 0.25, Cancel goes
    // to 0.15.
    if (LayOutForText() && OkButton && CancelButton) CancelButton->SetX(OkButton->Position.x - kCancelGap);
}

// ============================================================================
// Unit start
// ============================================================================

void AttachMessageWindows(TWorld* map) {
    if (previousWorldCreated) previousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uMessageWindow");
    if (map->IsDefaultWorld) return;
    auto* message = NewPanel<TMessageWindow>(map);
    auto* query = NewPanel<TQueryWindow>(map);
    {
        TWorldLockGuard lock(WorldLock());
        map->MessageWindow = message;
        map->QueryWindow = query;
    }
    // Unlike TZMenu, these windows do not join the map in their AddParts, so it is done here.
    map->AddThing(message);
    map->AddThing(query);
}

void InitMessageWindows() {
    // Without the test, a second call while this hook is the current one would store it as its own
    // predecessor, and AttachMessageWindows would call itself without end.
    if (OnWorldCreated != &AttachMessageWindows) previousWorldCreated = ChainWorldCreated(&AttachMessageWindows);
}

}  // namespace zarvo
