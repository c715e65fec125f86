#pragma once
// The pieces of the composite human models, shared by their sources:
//   human_designs.cpp   the look of each body style (build and outfit)
//   human_body.cpp      body geometry, skeleton, skin and animations
//   human_head.cpp      the head, and the hair of the bodies and hair models
//   human_pictures.cpp  body, face and hair pictures
//   human_models.cpp    writes the models and pictures
//
// A body stands on y = 0, faces -z (a thing of heading 0 walks toward -z)
// and is about 0.12 tall (1.2 cells). The play field draws the world
// mirrored in x, so the figure's right side lies at -x.

#include <cstdint>
#include <vector>

#include <QColor>

#include "assets/data_set.h"
#include "assets/mesh_builder.h"

namespace zarvo::assets {

// ============================================================================
// Skeleton
// ============================================================================

// The neck joint: the head and the hair hang from it, so it lies at the
// same place in every body (the hair models fit every body).
inline constexpr TVector3 kHumanNeckJoint{0.0f, 0.0985f, 0.0005f};

// ============================================================================
// Designs
// ============================================================================

enum class THumanTop { Shirt, Jerkin, Mail, Robe, Doublet, Plate, Leather, Gown };
enum class THumanHairShape { Short, Shoulder, Long, Ponytail, Crop, Bun, Bob };

struct THumanOutfit {
    THumanTop Top = THumanTop::Shirt;
    // Shirt or robe, and what is worn over it (jerkin, tabard, surcoat).
    QColor Cloth{};
    QColor Over{};
    QColor Trim{};
    QColor Legs{};
    QColor Boots{};
    QColor Belt{};
    QColor Buckle{};
    // Height of a skirt's or robe's hem; 0 without one.
    float Hem = 0;
    // Sleeves that widen toward the wrist.
    bool WideSleeves = false;
    bool Cloak = false;
    QColor CloakColour{};
    bool Pauldrons = false;
    // Boots up to the knee rather than the ankle.
    bool TallBoots = false;
    // A tabard or surcoat in the Over colour on the front and back.
    bool Tabard = false;
};

struct THumanDesign {
    bool Female = false;
    // Girth of torso and limbs; width of shoulders; width of hips.
    float Build = 1.0f;
    float Shoulders = 1.0f;
    float Hips = 1.0f;
    THumanOutfit Outfit;
    // The body's own hair.
    THumanHairShape Hair = THumanHairShape::Short;
    // Degrees the legs swing forward and back while walking.
    float LegSwing = 28.0f;
};

THumanDesign HumanDesign(bool female, std::int32_t style);

// ============================================================================
// Head and hair
// ============================================================================

// The head as a mesh in model space: skin, face at the front (u = 0.5),
// texture v by height from the neck (0) to the crown (1).
void AddHead(TMeshBuilder& mesh);
// The hair of a shape in model space; texture u around the head, v down
// the strands.
void AddHair(TMeshBuilder& mesh, THumanHairShape shape);
// A new element of the model made of the mesh (given in model space),
// whose origin is the neck joint: the head and the hair.
vn3d::TElementRecord* AddNeckElement(vn3d::TModelRecord* model, TMeshBuilder& mesh, const std::u16string& name,
                                     vn3d::TBaseTextureClass* texture);

// ============================================================================
// Pictures
// ============================================================================

// A face picture of the style: open eyes of the pattern (eye colour), or
// closed eyes when pattern is 0.
QImage HumanFacePicture(std::int32_t style, std::int32_t pattern);
QImage HumanHairPicture(std::int32_t pattern);
// The body's picture: its parts in the rectangles of HumanBodyAtlas.
QImage HumanBodyPicture(const THumanDesign& design);

// Where each part of a body lies in its picture (pixels of a 256 x 256
// picture from the top left).
enum class THumanPart { Torso, Skirt, Arm, Leg, Cloak, Foot, Hand, Belt, Armour };
struct THumanAtlasCell {
    int X, Y, Width, Height;
};
inline constexpr int kHumanBodyPictureSize = 256;
THumanAtlasCell HumanAtlasCell(THumanPart part);

// The heights of the torso's texture: v = 0 at the crotch, 1 at the neck.
inline constexpr float kTorsoBottom = 0.0515f;
inline constexpr float kTorsoTop = 0.0998f;

// ============================================================================
// Models
// ============================================================================

// A body with its skeleton, skin, head, hair and animations, its elements
// textured with the given textures (nullptr leaves one untextured).
vn3d::TModelRecord* BuildHumanBody(const THumanDesign& design, vn3d::TBaseTextureClass* body,
                                   vn3d::TBaseTextureClass* face, vn3d::TBaseTextureClass* hair);
// A hair model: one element "Hair" whose vertices, moved by the element's
// origin, lie on a body's head.
vn3d::TModelRecord* BuildHairModel(std::int32_t style, vn3d::TBaseTextureClass* hair);

}  // namespace zarvo::assets
