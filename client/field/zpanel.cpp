/*
 * Draws trees of in-view panels with OpenGL, once for the picture and once for picking, where map
 * indices serve as GL names. Rendering a panel compiles its pending image, moves to its position,
 * draws its face and descends into the shown children. Captions of hovered panels are placed on
 * the way down but queued with the top-level panel, which draws them after its whole tree. The
 * texts shared with other threads are set under the world lock. The remaining functions measure
 * and fit captions, load textures into the map's table and draw the fans and quads that faces are
 * made of.
 */
#include "client/field/zpanel.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "client/field/field.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/startup_services.h"
#include "client/world/world_gl_state.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/gl_state.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// How much nearer each child level is drawn than its parent.
constexpr float kChildDepthStep = 0.1f;

// Hover captions are drawn at the nearest depth a raster position can take,
// writing it, so that the panels drawn after them in the same pass (other
// top-level panels) cannot cover them either.
constexpr float kCaptionDepth = -1.0f;

// A chain of parents longer than this is taken to be broken (a loop).
constexpr int kMaxPanelDepth = 256;

// The top-level panel of a panel's tree; nothing when the chain of parents
// loops.
TBasePanel* TopLevelPanel(TBasePanel* panel) {
    // The panel itself is the first one looked at, so a panel without a parent answers itself. A
    // top more than 255 parents up is not found and gives null, just as a loop does.
    for (int depth = 0; panel && depth < kMaxPanelDepth; ++depth) {
        if (!panel->ParentPanel) return panel;
        panel = panel->ParentPanel;
    }
    return nullptr;
}

// Whether this thread has a current GL context: without one GL calls do
// nothing and glGetString answers null.
bool HasCurrentGLContext() { return glGetString(GL_VERSION) != nullptr; }

// Reads a 24-bit picture and compiles a display list that draws its pixels
// (blue-green-red turned into red-green-blue with alpha 255) at the raster
// position; 0 when the picture yields no pixels.
std::uint32_t CompileImage(const std::string& name) {
    TBitmapFile bitmap = ReadBitmapFile(FindProgramFile("Images\\" + name));
    if (bitmap.ByteCount <= 0 || bitmap.Width <= 0 || bitmap.Height <= 0) return 0;
    const std::size_t pixels = static_cast<std::size_t>(bitmap.Width) * static_cast<std::size_t>(bitmap.Height);
    // The loop below reads three bytes for each pixel, so a buffer shorter than the stated size
    // must not reach it.
    if (bitmap.Pixels.size() < pixels * 3) return 0;
    std::vector<std::uint8_t> rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[i * 4 + 0] = bitmap.Pixels[i * 3 + 2];
        rgba[i * 4 + 1] = bitmap.Pixels[i * 3 + 1];
        rgba[i * 4 + 2] = bitmap.Pixels[i * 3 + 0];
        rgba[i * 4 + 3] = 255;
    }
    glRasterPos3f(0.0f, 0.0f, 0.0f);
    const GLuint list = glGenLists(1);
    if (list == 0) return 0;
    // RGBA rows are a multiple of four bytes long (3 pixels make 12), so this alignment adds no
    // padding between rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glNewList(list, GL_COMPILE);
    // GL copies the pixels into the list while compiling, so the local buffer may go when the
    // function returns.
    glDrawPixels(bitmap.Width, bitmap.Height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glEndList();
    return list;
}

}  // namespace

// ============================================================================
// TZPanel
// ============================================================================

TZPanel::~TZPanel() {
    // A panel freed on a thread without the render context leaves the list
    // to the context's end.
    if (ImageList != 0 && HasCurrentGLContext()) ReleaseGLResources();
}

// The base runs first, so the values below stand over its own. The child chain is emptied here,
// hence children can be added only after creation.
void TZPanel::Create() {
    TBasePanel::Create();
    FirstChild = nullptr;
    ChildCount = 0;
    NextSibling = nullptr;
    ViewWidth = 0.1f;
    ViewHeight = 0.1f;
    LocalOnly = 1;
    Resettable = 0;
    FallSpeed = 0;
    OwnsModel = 0;
}

// Needs the render context on the calling thread. Zeroing the handle keeps a second call from
// deleting a list number that GL has since given to another panel. Since Render clears the image
// name, the picture returns only after a name is set again.
void TZPanel::ReleaseGLResources() {
    if (ImageList != 0) glDeleteLists(ImageList, 1);
    ImageList = 0;
}

void TZPanel::UpdateLayout() {
    TBasePanel::UpdateLayout();
    const std::int32_t width = ViewportWidth;
    const std::int32_t height = ViewportHeight;
    // Without a viewport size the division below has no meaning, so the previous view sizes stay.
    if (width <= 0 || height <= 0) return;
    // Half the window is one view unit: 200 pixels in a window 800 wide give 200 / 400 = 0.5, a
    // quarter of the full 2.0.
    if (PixelWidthGiven) ViewWidth = static_cast<float>(PixelWidth) / (static_cast<float>(width) * 0.5f);
    if (PixelHeightGiven) ViewHeight = static_cast<float>(PixelHeight) / (static_cast<float>(height) * 0.5f);
}

void TZPanel::Render(std::int32_t pass) {
    // A name set while a list exists stays pending until that list is released.
    if (!ImageName.empty() && ImageList == 0) {
        ImageList = CompileImage(ImageName);
        // Tried once, whether or not the picture was there.
        ImageName.clear();
    }
    LoadPanelName(*this, pass);
    glPushMatrix();
    glTranslatef(Position.x, Position.y, Position.z);
    DrawSelf(pass == passPick);
    // Queued before the children are drawn, while the matrix still stands at this panel's origin.
    if (Hovered && !Caption.empty()) QueueCaption(pass);
    RenderPanelChildren(*this, pass);
    glPopMatrix();
    if (!ParentPanel) DrawQueuedCaptions(pass);
}

void TZPanel::QueueCaption(std::int32_t pass) {
    // Panels are drawn with an identity projection: the model-view matrix
    // takes a point of the panel to the window's normalised coordinates.
    GLfloat m[16];
    // The matrix is stored by columns, with the translation in elements 12 to 14. The anchor has z
    // 0, so the third column drops out. A panel 0.4 x 0.2 moved to (0.5, 0.2) puts its caption at
    // (0.7, 0.1).
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const float ax = ViewWidth * 0.5f;
    const float ay = -ViewHeight * 0.5f;
    float w = m[3] * ax + m[7] * ay + m[15];
    if (w == 0.0f) w = 1.0f;
    TQueuedCaption caption;
    caption.Text = Caption;
    caption.X = (m[0] * ax + m[4] * ay + m[12]) / w;
    caption.Y = (m[1] * ax + m[5] * ay + m[13]) / w;
    // A pick that hits the caption then counts as a hit on its panel.
    caption.Name = MapIndex;

    const std::int32_t width = ViewportWidth;
    const std::int32_t height = ViewportHeight;
    if (width > 0 && height > 0) {
        const float halfWidth = static_cast<float>(width) * 0.5f;
        const float halfHeight = static_cast<float>(height) * 0.5f;
        // Fitting works in pixels. In a window 800 wide, X 0.5 becomes 600; a text 300 wide would
        // end at 900, so it moves to 500, which turns back into 0.25.
        const TCaptionBox beside =
            TextBoxAt(Caption, 0, (caption.X + 1.0f) * halfWidth, (caption.Y + 1.0f) * halfHeight, width);
        const TCaptionBox fitted = FitCaptionBox(beside, width, height);
        caption.X = fitted.Left / halfWidth - 1.0f;
        caption.Y = fitted.Bottom / halfHeight - 1.0f;
    }

    // Null when the parent chain is broken; the cast then also gives null and the caption is drawn
    // at once.
    TBasePanel* top = TopLevelPanel(this);
    auto* owner = dynamic_cast<TZPanel*>(top);
    // A tree whose top is no TZPanel does not draw queued captions: the
    // caption is drawn now.
    if (!owner) owner = this;
    owner->QueuedCaptions.push_back(std::move(caption));
    if (owner != top) DrawQueuedCaptions(pass);
}

void TZPanel::DrawQueuedCaptions(std::int32_t pass) {
    if (QueuedCaptions.empty()) return;
    GLint depthFunc = GL_LESS;
    // The caller's depth test is put back at the end. In between, captions must pass over whatever
    // is drawn already, including an earlier caption at the same nearest depth.
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glDepthFunc(GL_ALWAYS);
    glPushMatrix();
    // Caption positions are window coordinates already, so no panel's translation may apply to
    // them.
    glLoadIdentity();
    for (const TQueuedCaption& caption : QueuedCaptions) {
        if (pass == passPick) glLoadName(static_cast<GLuint>(caption.Name));
        DrawText(caption.Text, 0, caption.X, caption.Y, kCaptionDepth);
    }
    glPopMatrix();
    glDepthFunc(static_cast<GLenum>(depthFunc));
    // Without this the next pass would draw the same captions again.
    QueuedCaptions.clear();
}

void TZPanel::Click() {
    TWorld* map = GetWorld();
    // Covers both the read of the hint, which SetHint may be changing, and the write of the status
    // text. An empty hint leaves the status text as it was.
    TWorldLockGuard lock(WorldLock());
    if (map && !Hint.empty()) map->StatusText = Hint;
}

void TZPanel::DrawSelf(bool picking) {
    // Gives the panel a clickable area of its full size even when it has no image.
    if (picking) DrawPlainQuad(GetWorld(), 0.0f, 0.0f, ViewWidth, ViewHeight);
    if (ImageList != 0) {
        // The list holds only pixels, so the position must be set before each call. GL skips the
        // whole picture when this point falls outside the view volume.
        glRasterPos3f(0.0f, 0.0f, 0.0f);
        glCallList(ImageList);
    }
}

bool TZPanel::IsDirectChild(const TBasePanel* panel) const {
    if (!panel) return false;
    bool found = false;
    // The visit cannot stop early, so the result is gathered over all children; the cast is there
    // for the walk alone, which changes nothing.
    const_cast<TZPanel*>(this)->ForEachChild([&](TBasePanel* child) { found = found || child == panel; });
    return found;
}

// Assigning may move the string's buffer, so an unlocked change could pull the text away from a
// draw that is reading it. The same holds for the two setters below.
void TZPanel::SetHint(std::string_view text) {
    TWorldLockGuard lock(WorldLock());
    Hint = text;
}

void TZPanel::SetCaption(std::string_view text) {
    TWorldLockGuard lock(WorldLock());
    Caption = text;
}

void TZPanel::SetImageName(std::string_view text) {
    TWorldLockGuard lock(WorldLock());
    ImageName = text;
}

// Parent and map may each be null, and that step is then left out. The link to the parent is made
// first, so the map does not receive a child that is still unlinked.
void AddPanelChild(TWorld* map, TBasePanel* parent, TBasePanel* child) {
    if (!child) return;
    if (parent) parent->AddChild(child);
    if (map) map->AddThing(child);
}

// ============================================================================
// Drawing helpers
// ============================================================================

void LoadPanelName(const TBasePanel& panel, std::int32_t pass) {
    // Replaces the top of the GL name stack, so the picking code must have pushed a name
    // beforehand.
    if (pass == passPick) glLoadName(static_cast<GLuint>(panel.MapIndex));
}

void RenderPanelChildren(TBasePanel& panel, std::int32_t pass) {
    // The steps add up down the tree: a grandchild ends 0.2 nearer than the top-level panel.
    glTranslatef(0.0f, 0.0f, -kChildDepthStep);
    panel.ForEachChild([pass](TBasePanel* child) {
        // A hidden child is not entered at all, so its own children vanish with it.
        if (child->OnGround) child->Render(pass);
    });
    glTranslatef(0.0f, 0.0f, kChildDepthStep);
}

void RenderPanelTree(TBasePanel& panel, std::int32_t pass) {
    LoadPanelName(panel, pass);
    glPushMatrix();
    glTranslatef(panel.Position.x, panel.Position.y, panel.Position.z);
    panel.DrawSelf(pass == passPick);
    RenderPanelChildren(panel, pass);
    glPopMatrix();
    // Only a TZPanel has a caption queue; under any other top, QueueCaption has drawn the captions
    // already.
    if (!panel.ParentPanel)
        if (auto* top = dynamic_cast<TZPanel*>(&panel)) top->DrawQueuedCaptions(pass);
}

// ============================================================================
// Hover captions
// ============================================================================

TCaptionBox TextBoxAt(std::string_view text, int font, float left, float bottom, std::int32_t viewWidth) {
    TCaptionBox box{left, bottom, 0.0f, static_cast<float>(kFontCellHeight)};
    if (font < 0 || font > 1) return box;
    const TBitmapFont& f = BitmapFonts[font];
    const float cell = static_cast<float>(kFontSheets[font].CellWidth);
    const float pixelsPerUnit = static_cast<float>(std::max(viewWidth, 0)) * 0.5f;
    // As the text is drawn: control characters neither draw nor advance,
    // codes past the last glyph only advance.
    float pen = 0.0f;
    for (char ch : text) {
        // Going through unsigned char keeps codes from 128 up positive, so they can index the
        // width table.
        const unsigned code = static_cast<unsigned char>(ch);
        if (code < kFontFirstCode) continue;
        // An advance may be narrower than the cell, so the box follows the furthest cell edge and
        // not the pen. With 16-pixel cells and advances of 8, three letters start at 0, 8 and 16
        // and give a width of 32.
        if (code <= kFontLastCode) box.Width = std::max(box.Width, pen + cell);
        pen += f.Widths[code].load(std::memory_order_relaxed) * pixelsPerUnit;
    }
    return box;
}

TCaptionBox FitCaptionBox(TCaptionBox box, std::int32_t viewWidth, std::int32_t viewHeight) {
    const float width = static_cast<float>(viewWidth);
    const float height = static_cast<float>(viewHeight);
    if (box.Left + box.Width > width) box.Left = width - box.Width;
    // Checked after the right edge so that the left one wins: a box 900 wide in a view of 800 is
    // first moved to -100, then back to 0.
    if (box.Left < 0.0f) box.Left = 0.0f;
    if (box.Bottom + box.Height > height) box.Bottom = height - box.Height;
    if (box.Bottom < 0.0f) box.Bottom = 0.0f;
    return box;
}

vn3d::TTextureClass* FindOrLoadPanelTexture(TWorld* map, std::string_view name, const TPanelTextureSetup& setup) {
    if (!map || !map->TextureTable) return nullptr;
    vn3d::TTextureTable& table = *map->TextureTable;
    const std::u16string wide = platform::Cp1252ToUtf16(name);
    // Held from the search to the end of the load, so two threads asking for the same name cannot
    // both add it.
    auto lock = table.Lock();
    // A texture already in the table is returned as it is; the setup counts only for the call that
    // adds it.
    if (vn3d::TTextureClass* found = table.FindByWideName(wide)) return found;
    vn3d::TTextureClass* texture = table.AddTexture(0, 0, wide);
    if (!texture) return nullptr;
    if (setup.AlphaFromBrightness) {
        texture->AlphaFromBrightness = 1;
        texture->AlphaThreshold = setup.AlphaThreshold;
    }
    if (setup.PixelCallback) texture->PixelCallback = setup.PixelCallback;
    // The flags above are set before the load so that it finds them. The entry stays in the table
    // even if the file is missing, so later calls find it and do not try again.
    texture->LoadTextureFile(FindProgramFile("images\\" + std::string(name) + ".bmp"));
    return texture;
}

std::array<TFanVertex, 5> CentredRim(float w, float h) {
    // The fifth vertex repeats the first, which closes the fan: five rim points around the centre
    // make four triangles.
    return {{{-w, h, 0.0f, 1.0f}, {w, h, 1.0f, 1.0f}, {w, -h, 1.0f, 0.0f}, {-w, -h, 0.0f, 0.0f}, {-w, h, 0.0f, 1.0f}}};
}

namespace {

void DrawFan(std::span<const TFanVertex> rim) {
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.5f, 0.5f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    for (const TFanVertex& v : rim) {
        glTexCoord2f(v.U, v.V);
        glVertex3f(v.X, v.Y, 0.0f);
    }
    glEnd();
}

}  // namespace

// Lighting stays off and texturing on after the call, so later drawing must set what it needs.
void DrawTexturedFan(TWorld* map, vn3d::TBaseTextureClass* texture, std::span<const TFanVertex> rim) {
    if (texture)
        vn3d::BindTexture(texture);
    else
        vn3d::BindGLTexture(0);
    WorldLighting(map, false);
    WorldTexturing(map, true);
    DrawFan(rim);
}

// Lighting is left as the caller had it, unlike in the textured fan.
void DrawPlainFan(TWorld* map, std::span<const TFanVertex> rim) {
    WorldTexturing(map, false);
    DrawFan(rim);
}

void DrawPlainQuad(TWorld* map, float x1, float y1, float x2, float y2) {
    WorldTexturing(map, false);
    glBegin(GL_QUADS);
    glVertex3f(x1, y1, 0.0f);
    glVertex3f(x2, y1, 0.0f);
    glVertex3f(x2, y2, 0.0f);
    glVertex3f(x1, y2, 0.0f);
    glEnd();
}

}  // namespace zarvo
