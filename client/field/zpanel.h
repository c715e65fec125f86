#pragma once
// TZPanel: the in-view panel that every widget of the 3D view builds on
// (menus, the control panel, list panels, message windows, the portrait
// list, the compass), and the drawing helpers that panels share.
//
// A panel is a TBasePanel, hence a thing of its map: it sits in the map's
// thing array, is drawn in the map's panel pass, picked under its map index
// and clicked through the map's click resolution. A top-level panel's x and
// y are normalised device coordinates of the field window (-1 left or
// bottom, +1 right or top); a child's position is an offset from its
// parent's origin, and each child level is drawn 0.1 nearer the viewer.
// Sizes (ViewWidth, ViewHeight) are view units: 2.0 is the whole window.
//
// Threads: drawing and GL objects belong to the render thread (which holds
// the world lock while it draws); clicks and key presses arrive on the
// field's message thread, list and window updates also on the network
// thread. Texts that the render thread draws are changed under the world
// lock (the Set... operations take it).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/world/panel_base.h"
#include "engine/textures.h"

namespace zarvo {

class TWorld;

// ============================================================================
// Hover captions
// ============================================================================

// The box a text fills in the field window, in pixels with the origin at
// the lower left: the lower-left corner of its first glyph, and the width
// and height of the glyph cells drawn from there.
struct TCaptionBox {
    float Left = 0.0f;
    float Bottom = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
};

// The box of text in a bitmap font (0 or 1) whose first glyph starts at
// (left, bottom), in a view viewWidth pixels wide: the advances are view
// units, so the same text is wider in a wider view; the box reaches the
// right edge of the last glyph cell and is one cell high.
TCaptionBox TextBoxAt(std::string_view text, int font, float left, float bottom, std::int32_t viewWidth);

// The box where it is when it lies inside a view of viewWidth x viewHeight
// pixels; otherwise moved by the least that brings it inside. A box wider
// or higher than the view keeps its left or bottom edge at 0, so the start
// of the text shows.
TCaptionBox FitCaptionBox(TCaptionBox box, std::int32_t viewWidth, std::int32_t viewHeight);

// ============================================================================
// TZPanel
// ============================================================================
class TZPanel : public TBasePanel {
    ZARVO_THING_CLASS(TZPanel)
public:
    // Deletes the image's display list when this thread has a GL context.
    ~TZPanel() override;

    // No children; 0.1 x 0.1; LocalOnly (never announced to the other
    // participants); not resettable, no sinking, no model of its own.
    void Create() override;

    // Deletes ImageList.
    void ReleaseGLResources() override;
    // Sizes given in pixels become view units while both viewport sizes are
    // positive.
    void UpdateLayout() override;
    // Loads a pending image, then: pick name (picking pass), the face at the
    // position, the shown children 0.1 nearer. The hover caption belongs
    // beside the panel, from half its width across and half its height
    // down; it is drawn once the whole tree of its top-level panel is drawn,
    // over that tree, and moved inside the window where it would not fit.
    void Render(std::int32_t pass) override;
    // The hint goes to the map's status text.
    void Click() override;
    // Picking pass: a quad from the origin (lower left) to (width, height);
    // both passes: the image at the origin.
    void DrawSelf(bool picking) override;

    // Creates the parts that a panel adds to its map (children, lists);
    // called once, after creation. NewPanel calls it.
    virtual void AddParts(TWorld* map) { (void)map; }

    // True when panel is one of this panel's own children (grandchildren do
    // not count).
    bool IsDirectChild(const TBasePanel* panel) const;

    // Draws the hover captions that the panels of this panel's tree queued
    // while it was drawn, over everything drawn so far, and empties the
    // queue. Called by a top-level panel after its tree.
    void DrawQueuedCaptions(std::int32_t pass);

    // Under the world lock, for panels the render thread may be drawing.
    void SetHint(std::string_view text);
    void SetCaption(std::string_view text);
    void SetImageName(std::string_view text);

    // The compiled image; 0 none.
    std::uint32_t ImageList = 0;
    // A picture of the program's "Images" folder to load on the next draw;
    // cleared once tried, so a missing picture is tried once.
    std::string ImageName;
    // Copied into the map's status text when the panel is clicked.
    std::string Hint;
    // Drawn beside the panel while it is hovered.
    std::string Caption;

private:
    // A hover caption waiting for the end of its top-level panel's draw:
    // the text, where its first glyph starts in the window's normalised
    // coordinates and the pick name of its panel.
    struct TQueuedCaption {
        std::string Text;
        float X = 0.0f;
        float Y = 0.0f;
        std::int32_t Name = 0;
    };

    // Places this panel's caption in the window from the current model-view
    // matrix and queues it with the top-level panel of the tree.
    void QueueCaption(std::int32_t pass);

    // Render thread only: filled and emptied within one draw of this
    // (top-level) panel.
    std::vector<TQueuedCaption> QueuedCaptions;
};

// Creates a panel of class T (both phases) and lets it add its parts to
// the map; the caller adds the panel itself to the map.
template <class T>
T* NewPanel(TWorld* map) {
    T* panel = NewThing<T>();
    panel->AddParts(map);
    return panel;
}

// Makes child a child of parent and adds it to the map.
void AddPanelChild(TWorld* map, TBasePanel* parent, TBasePanel* child);

// ============================================================================
// Drawing helpers (render thread)
// ============================================================================

// The steps of a panel's draw that every panel shares. In the picking pass
// the panel's map index becomes the GL name.
void LoadPanelName(const TBasePanel& panel, std::int32_t pass);
// Translates 0.1 nearer and renders every child of the chain whose OnGround
// flag (for panels: shown) is set, in chain order, with the same pass; the
// translation is undone afterwards.
void RenderPanelChildren(TBasePanel& panel, std::int32_t pass);
// Pick name, push, translate to the position, DrawSelf, the children 0.1
// nearer, pop: the draw of a panel without image or hover caption of its
// own. A top-level TZPanel then draws the captions its children queued.
void RenderPanelTree(TBasePanel& panel, std::int32_t pass);

// The texture of a panel face in the map's texture table: found by its
// wide name, or added once (size 0 x 0) and loaded from the program's
// "images\<name>.bmp". A missing file leaves the texture empty; the face
// still draws its geometry.
struct TPanelTextureSetup {
    // When set, pixels brighter than AlphaThreshold are opaque and darker
    // ones take their brightness as alpha.
    bool AlphaFromBrightness = false;
    std::int32_t AlphaThreshold = 10000;
    // Only taken when set.
    vn3d::TTextureClass::PixelCallbackFn PixelCallback;
};
vn3d::TTextureClass* FindOrLoadPanelTexture(TWorld* map, std::string_view name,
                                            const TPanelTextureSetup& setup = {});

// One vertex of a panel face: position and texture point.
struct TFanVertex {
    float X = 0;
    float Y = 0;
    float U = 0;
    float V = 0;
};
// The rim of a control face centred on its origin with half-extents w, h:
// (-w, h), (w, h), (w, -h), (-w, -h), (-w, h) at texture points (0, 1),
// (1, 1), (1, 0), (0, 0), (0, 1).
std::array<TFanVertex, 5> CentredRim(float w, float h);
// Binds the texture (none binds no texture), switches lighting off and
// texturing on through the map's light list and draws a triangle fan: the
// centre (0, 0) at texture point (0.5, 0.5), then the rim, normal (0, 0, 1).
void DrawTexturedFan(TWorld* map, vn3d::TBaseTextureClass* texture, std::span<const TFanVertex> rim);
// The same fan without texture (texturing switched off), in the current
// colour.
void DrawPlainFan(TWorld* map, std::span<const TFanVertex> rim);
// An untextured quad from (x1, y1) to (x2, y2) at z 0 in the current
// colour; texturing is switched off first.
void DrawPlainQuad(TWorld* map, float x1, float y1, float x2, float y2);

}  // namespace zarvo
