// Model drawing with OpenGL 1.1 immediate mode.
//
// Sections (grep the banners):
//   ELEMENT PARTS
//   ELEMENT TREES
//   OUTLINES
//   OVERLAYS
#include "engine/model_drawing.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "engine/textures.h"

namespace vn3d {

std::atomic<std::uint8_t> ShowAuxiliary{0};
std::atomic<float> AuxiliarySizeDivisor{1.0f};

namespace {

// ============================================================================
// ELEMENT PARTS
// ============================================================================

// Radius of bone circles and links.
float AuxiliaryRadius() {
    float divisor = AuxiliarySizeDivisor.load(std::memory_order_relaxed);
    if (!(divisor > 0) || !std::isfinite(divisor)) divisor = 1;
    return 0.05f / divisor;
}

// A face draws only when all three indices name vertices of the buffer;
// emitting part of a face would shift every later triangle of the batch.
bool FaceDrawable(const TFaceRecord& f, std::size_t vertexCount) {
    for (std::int32_t index : f.Index)
        if (index < 0 || static_cast<std::size_t>(index) >= vertexCount) return false;
    return true;
}

void EmitVertex(const TVertexRecord& v) {
    glNormal3f(v.Normal.x, v.Normal.y, v.Normal.z);
    glTexCoord3f(v.TexCoord.x, v.TexCoord.y, v.TexCoord.z);
    glVertex3f(v.Position.x, v.Position.y, v.Position.z);
}

// Binds the element's texture (0 without one) through the cache; with
// cachedMatrix the texture matrix is loaded only when the offset or scale
// differ from the last ones loaded, otherwise always.
void ApplyElementTexture(const TElementRecord* e, bool cachedMatrix) {
    if (e->Texture) {
        BindGLTexture(e->Texture->GLName);
        if (cachedMatrix)
            SetTextureMatrix(e->TextureOffset.x, e->TextureOffset.y, e->TextureScale.x, e->TextureScale.y);
        else
            LoadTextureMatrix(e->TextureOffset.x, e->TextureOffset.y, e->TextureScale.x, e->TextureScale.y);
    } else {
        BindGLTexture(0);
    }
}

void SetAuxiliaryColour(const TElementRecord* e) {
    if (e->Kind == ekBone && e->Selected)
        glColor3ub(255, 255, 85);
    else
        glColor3ub(0, 255, 0);
}

// The faces' triangles from the front buffer as vertex arrays: the same
// vertices, normals and texture coordinates in the same order as one
// GL_TRIANGLES block of them, without a call per value. Afterwards the
// current normal and texture coordinate are the last vertex's, as after the
// block.
void DrawMeshGeometry(TElementRecord* e) {
    static_assert(sizeof(TVertexRecord) == 12 * sizeof(float), "vertex arrays read the records as they are");
    const std::vector<TVertexRecord>& vertices = e->Front();
    thread_local std::vector<GLuint> indices;
    indices.clear();
    for (const TFaceRecord& f : e->Faces) {
        if (!FaceDrawable(f, vertices.size())) continue;
        for (std::int32_t index : f.Index) indices.push_back(static_cast<GLuint>(index));
    }
    if (indices.empty()) return;
    constexpr GLsizei kStride = sizeof(TVertexRecord);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, kStride, &vertices[0].Position);
    glNormalPointer(GL_FLOAT, kStride, &vertices[0].Normal);
    glTexCoordPointer(3, GL_FLOAT, kStride, &vertices[0].TexCoord);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    const TVertexRecord& last = vertices[indices.back()];
    glNormal3f(last.Normal.x, last.Normal.y, last.Normal.z);
    glTexCoord3f(last.TexCoord.x, last.TexCoord.y, last.TexCoord.z);
}

void DrawDummyGeometry(TElementRecord* e, bool pick) {
    static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {4, 5}, {5, 6},
                                          {6, 7}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const std::vector<TVertexRecord>& vertices = e->Front();
    SetGLLighting(false);
    glColor3ub(0, 255, 0);
    if (pick) {
        glBegin(GL_TRIANGLE_STRIP);
        for (const TVertexRecord& v : vertices) EmitVertex(v);
        glEnd();
    } else if (vertices.size() >= 8) {
        // Only a complete cube has edges to draw.
        glBegin(GL_LINES);
        for (const auto& edge : kEdges)
            for (int index : edge) {
                const TVector3& p = vertices[static_cast<std::size_t>(index)].Position;
                glVertex3f(p.x, p.y, p.z);
            }
        glEnd();
    }
    SetGLLighting(true);
}

void DrawBoneGeometry(TElementRecord* e, bool pick) {
    // 26 points: a = 0, 0.25, ... while a < 2 pi.
    constexpr int kPoints = 26;
    const float r = AuxiliaryRadius();
    SetGLLighting(false);
    SetGLTexturing(false);
    SetAuxiliaryColour(e);
    for (int plane = 0; plane < 2; ++plane) {
        glBegin(pick ? GL_TRIANGLE_FAN : GL_LINE_LOOP);
        if (pick) glVertex3f(0, 0, 0);
        for (int i = 0; i < kPoints; ++i) {
            const float a = 0.25f * static_cast<float>(i);
            if (plane == 0)
                glVertex3f(std::cos(a) * r, std::sin(a) * r, 0);
            else
                glVertex3f(0, std::sin(a) * r, std::cos(a) * r);
        }
        glEnd();
    }
    SetGLLighting(true);
    SetGLTexturing(true);
}

// The link of a bone to its parent, drawn in the parent's space.
void DrawBoneLink(TElementRecord* e, bool pick) {
    const float r = AuxiliaryRadius();
    const TVector3 ends[4] = {{0, 0, r}, {0, 0, -r}, {0, r, 0}, {0, -r, 0}};
    const TVector3& p = e->Position;
    if (pick) glLoadName(static_cast<GLuint>(e->ListIndex));
    SetGLLighting(false);
    SetGLTexturing(false);
    SetAuxiliaryColour(e);
    if (pick) {
        glBegin(GL_TRIANGLE_FAN);
        glVertex3f(0, 0, 0);
        for (const TVector3& end : ends) {
            glVertex3f(end.x, end.y, end.z);
            glVertex3f(p.x, p.y, p.z);
        }
    } else {
        glBegin(GL_LINES);
        for (const TVector3& end : ends) {
            glVertex3f(end.x, end.y, end.z);
            glVertex3f(p.x, p.y, p.z);
        }
    }
    glEnd();
    SetGLLighting(true);
    SetGLTexturing(true);
}

// Steps up to the element's geometry and its after callback: pick name,
// texture, culling, transform, callbacks, geometry.
void BeginElement(TElementRecord* e, bool pick, const TElementDrawCallback& after,
                  const TElementDrawCallback& before) {
    if (pick) glLoadName(static_cast<GLuint>(e->ListIndex));
    ApplyElementTexture(e, true);
    glMatrixMode(GL_MODELVIEW);
    SetGLCulling((e->Flags & kElementCullBack) != 0);
    glTranslatef(e->Position.x, e->Position.y, e->Position.z);
    glRotatef(e->Rotation.z, 0, 0, 1);
    glRotatef(e->Rotation.y, 0, 1, 0);
    glRotatef(e->Rotation.x, 1, 0, 0);
    if (before) before(e, pick);
    if (e->Visible && (e->Kind == ekMesh || ShowAuxiliary.load(std::memory_order_relaxed))) {
        if (e->Kind == ekMesh)
            DrawMeshGeometry(e);
        else if (e->Kind == ekDummy)
            DrawDummyGeometry(e, pick);
        else if (e->Kind == ekBone)
            DrawBoneGeometry(e, pick);
    }
    if (after) after(e, pick);
}

// Steps after the children: the transform undone (no matrix stack, so deep
// trees cannot overflow it), the element's own callback, the bone link.
void EndElement(TElementRecord* e, bool pick) {
    glRotatef(-e->Rotation.x, 1, 0, 0);
    glRotatef(-e->Rotation.y, 0, 1, 0);
    glRotatef(-e->Rotation.z, 0, 0, 1);
    glTranslatef(-e->Position.x, -e->Position.y, -e->Position.z);
    if (e->AfterDraw) e->AfterDraw(e->AfterDrawData, e);
    if (ShowAuxiliary.load(std::memory_order_relaxed) && e->Kind == ekBone && e->HasParent && e->Parent)
        DrawBoneLink(e, pick);
}

// ============================================================================
// ELEMENT TREES
// ============================================================================

// Whether a child met in a chain is still an element of its model: its id
// is found there. A child in its list slot is found at once.
bool StillInModel(const TElementRecord* child) {
    const TModelRecord* model = child->Owner;
    if (!model) return false;
    if (model->Elements->Get(child->ListIndex) == child) return child->ElementId != 0;
    return IndexOfElementId(model, child->ElementId) != -1;
}

// Walks an element and the child chains below it depth first without
// recursion (models from the network may nest elements deeply). begin runs
// before an element's children, end after them. Each element is entered at
// most once per walk, so a damaged chain cannot loop.
template <typename Begin, typename End>
void WalkTree(TElementRecord* root, bool children, Begin begin, End end) {
    begin(root);
    if (!children) {
        end(root);
        return;
    }
    struct TFrame {
        TElementRecord* Element;
        TElementRecord* NextChild;
    };
    const std::size_t limit = root->Owner ? static_cast<std::size_t>(root->Owner->Elements->Count()) : 0;
    std::size_t entered = 1;
    std::vector<TFrame> stack{{root, root->FirstChild}};
    while (!stack.empty()) {
        TElementRecord* child = stack.back().NextChild;
        if (child && entered < limit && StillInModel(child)) {
            stack.back().NextChild = child->NextSibling;
            ++entered;
            begin(child);
            stack.push_back({child, child->FirstChild});
        } else {
            TElementRecord* done = stack.back().Element;
            stack.pop_back();
            end(done);
        }
    }
}

}  // namespace

void DrawElement(TElementRecord* element, bool pickNames, bool drawChildren, const TElementDrawCallback& afterDraw,
                 const TElementDrawCallback& beforeDraw) {
    if (!element) return;
    WalkTree(
        element, drawChildren, [&](TElementRecord* e) { BeginElement(e, pickNames, afterDraw, beforeDraw); },
        [&](TElementRecord* e) { EndElement(e, pickNames); });
}

void DrawModel(TModelRecord* model, bool pickNames, const TElementDrawCallback& beforeDraw,
               const TElementDrawCallback& afterDraw) {
    if (!model) return;
    if (TBaseTextureTable* table = CurrentTextureTable) table->UploadPending();
    for (const auto& e : *model->Elements)
        if (!e->HasParent) DrawElement(e.get(), pickNames, true, afterDraw, beforeDraw);
}

void DrawModelDefault(TModelRecord* model) { DrawModel(model, false); }

// ============================================================================
// OUTLINES
// ============================================================================

void DrawElementOutline(TElementRecord* element) {
    if (!element) return;
    WalkTree(
        element, true,
        [](TElementRecord* e) {
            // The texture matrix is always loaded here, and the cache follows,
            // so the next element drawn by DrawElement is not misled.
            ApplyElementTexture(e, false);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glTranslatef(e->Position.x, e->Position.y, e->Position.z);
            glRotatef(e->Rotation.x, 1, 0, 0);
            glRotatef(e->Rotation.y, 0, 1, 0);
            glRotatef(e->Rotation.z, 0, 0, 1);
            glBegin(GL_LINE_LOOP);
            for (const TVertexRecord& v : e->Front()) EmitVertex(v);
            glEnd();
        },
        [](TElementRecord*) { glPopMatrix(); });
}

void DrawModelOutline(TModelRecord* model) {
    if (!model) return;
    for (const auto& e : *model->Elements)
        if (!e->HasParent) DrawElementOutline(e.get());
}

void TranslateToElement(TModelRecord* model, int elementIndex) {
    const TElementRecord* e = model ? model->Elements->Get(elementIndex) : nullptr;
    if (e) glTranslatef(e->Position.x, e->Position.y, e->Position.z);
}

void TranslateToElementNegative(TModelRecord* model, int elementIndex) {
    const TElementRecord* e = model ? model->Elements->Get(elementIndex) : nullptr;
    if (e) glTranslatef(-e->Position.x, -e->Position.y, -e->Position.z);
}

// ============================================================================
// OVERLAYS
// ============================================================================

void DrawElementWire(TElementRecord* element) {
    if (!element || !element->Visible) return;
    TBaseTextureTable* table = CurrentTextureTable;
    if (TBaseTextureClass* t = table ? table->Get(kWireTexturePosition) : nullptr) BindTexture(t);
    glEnable(GL_LINE_SMOOTH);
    glBegin(GL_LINE_LOOP);
    for (const TVertexRecord& v : element->Front()) glVertex3f(v.Position.x, v.Position.y, v.Position.z);
    glEnd();
}

void DrawActiveModifier(TElementRecord* element) {
    if (!element || !element->Modifiers) return;
    for (int i = 0; i < element->Modifiers->Count(); ++i) {
        TVN_ModifierObject* m = element->Modifiers->Get(i);
        if (m->Active) {
            m->Draw();
            return;
        }
    }
}

}  // namespace vn3d
