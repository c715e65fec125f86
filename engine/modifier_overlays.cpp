/*
 * Shows one bone of a skin modifier in the editor view. Installation fills two global slots: the
 * skin calls the first function itself, while the second hangs on the shown bone's element and
 * runs after that element is drawn. Both switch lighting and texturing off first, so that the
 * plain vertex colours show, and on again at the end.
 */
#include "engine/modifier_overlays.h"

#include <GL/gl.h>

#include "engine/gl_state.h"

namespace vn3d {

namespace {

// The point (r, 0, 0), then ten points 36 degrees apart, in the x-y plane.
void EnvelopeCircle(float r) {
    // The pass at a = 0 repeats the opening point, which adds only a zero-length edge to the loop.
    glBegin(GL_LINE_LOOP);
    glVertex3f(r, 0, 0);
    for (int a = 0; a < 360; a += 36) glVertex3f(CosDeg(a) * r, SinDeg(a) * r, 0);
    glEnd();
}

}  // namespace

void InstallModifierOverlays() {
    SkinOverlayDrawer = DrawSkinOverlay;
    BoneEnvelopeDrawer = DrawBoneEnvelope;
}

void DrawSkinOverlay(const TSkinModifierObject& skin) {
    const TVN3D_Bone* bone = skin.ShownBone;
    if (!bone || !skin.Element) return;
    const std::vector<TVertexRecord>& front = skin.Element->Front();
    SetGLLighting(false);
    SetGLTexturing(false);
    glPointSize(4);
    glBegin(GL_POINTS);
    for (const TBoneInfluence& inf : bone->Influences) {
        if (inf.VertexIndex < 0 || static_cast<std::size_t>(inf.VertexIndex) >= front.size()) continue;
        // The comparisons are strict: a weight of exactly 0.5 is drawn blue, one of exactly 0.9f
        // yellow.
        if (inf.Weight > 0.9f) glColor3ub(255, 0, 0);
        else if (inf.Weight > 0.5f) glColor3ub(255, 255, 0);
        else glColor3ub(0, 0, 255);
        const TVector3& p = front[static_cast<std::size_t>(inf.VertexIndex)].Position;
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
    SetGLLighting(true);
    SetGLTexturing(true);
}

void DrawBoneEnvelope(void* data, TElementRecord* element) {
    auto* skin = static_cast<TSkinModifierObject*>(data);
    if (!skin || !element) return;
    const TVN3D_Bone* bone =
        skin->ShownBone && skin->ShownBone->Element == element ? skin->ShownBone : skin->Bones.FindByElement(element);
    if (!bone) return;
    const float r1 = bone->Radius1, r2 = bone->Radius2;
    const TVector3 pos = element->Position, rot = element->Rotation;

    SetGLLighting(false);
    SetGLTexturing(false);
    glColor3f(0.4f, 0.2f, 0.2f);
    EnvelopeCircle(r1);
    glTranslatef(pos.x, pos.y, pos.z);
    glRotatef(rot.x, 1, 0, 0);
    glRotatef(rot.y, 0, 1, 0);
    glRotatef(rot.z, 0, 0, 1);
    EnvelopeCircle(r2);
    // Undoes the turns and the move in reverse order, since the matrix was not pushed; both ends
    // of the lines below are given in the parent's space.
    glRotatef(-rot.z, 0, 0, 1);
    glRotatef(-rot.y, 0, 1, 0);
    glRotatef(-rot.x, 1, 0, 0);
    glTranslatef(-pos.x, -pos.y, -pos.z);
    glBegin(GL_LINES);
    glVertex3f(r1, 0, 0);
    glVertex3f(pos.x + r2, pos.y, pos.z);
    glVertex3f(-r1, 0, 0);
    glVertex3f(pos.x - r2, pos.y, pos.z);
    glEnd();
    SetGLLighting(true);
    SetGLTexturing(true);
}

}  // namespace vn3d
