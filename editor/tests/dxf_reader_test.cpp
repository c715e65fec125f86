// The DXF reader over small hand-written DXF texts: 3DFACE entities grouped
// by layer, polyface meshes, the load log, naming, centring, cancelling and
// malformed files; then the reader in the main window (OpenModel of a .dxf
// file, its log, progress dialog and error box).

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "editor/dxf_reader.h"
#include "editor/editor_globals.h"
#include "editor/main_form.h"
#include "editor/small_dialogs.h"
#include "editor/tests/editor_test_support.h"
#include "engine/cgm_file.h"
#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "engine/modifiers.h"
#include "platform/ui_prompts.h"

namespace vantor {
namespace {

using vn3d::TElementRecord;
using vn3d::TModelPtr;
using vn3d::TVector3;
using vn3d::testing::ExpectNear;

// ----------------------------------------------------------------------------
// Building DXF texts
// ----------------------------------------------------------------------------

using TPairs = std::vector<std::pair<int, std::string>>;

// Writes every pair as two lines, the code and then its value, so {10, "7"} gives "10\n7\n". The
// last value is ended by eol too, which lets tests join several results by plain concatenation,
// and a different eol gives CR LF or CR files.
std::string Text(const TPairs& pairs, const char* eol = "\n") {
    std::string out;
    for (const auto& [code, value] : pairs) out += std::to_string(code) + eol + value + eol;
    return out;
}

// The two arguments must be different vectors, since inserting a vector's own range into itself is
// undefined.
void Append(TPairs& to, const TPairs& more) { to.insert(to.end(), more.begin(), more.end()); }

// The stream's default precision keeps six significant digits, so 1.25 comes out whole and 3e38f
// as "3e+38". A test coordinate that needs more digits would reach the reader rounded.
std::string Num(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// A 3DFACE on the layer with four corners.
TPairs Face3D(const std::string& layer, TVector3 a, TVector3 b, TVector3 c, TVector3 d) {
    // The layer is written before the corners. A test that needs a face without a layer or with
    // missing corners builds its pairs by hand.
    TPairs p{{0, "3DFACE"}, {8, layer}};
    const TVector3 corners[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        // The tens digit of the code tells the axis and the last digit the corner: the third
        // corner (i = 2) gets codes 12, 22 and 32.
        p.push_back({10 + i, Num(corners[i].x)});
        p.push_back({20 + i, Num(corners[i].y)});
        p.push_back({30 + i, Num(corners[i].z)});
    }
    return p;
}

// A triangle: the fourth corner repeats the third.
TPairs Triangle3D(const std::string& layer, TVector3 a, TVector3 b, TVector3 c) { return Face3D(layer, a, b, c, c); }

// A polyface mesh POLYLINE with coordinate vertices and face records.
struct TFace {
    // Vertex numbers count from 1 in the order the vertices are written. Zero and negative numbers
    // are allowed here because the tests feed them to the reader, and d = 0 means a face of three
    // corners.
    int a, b, c, d = 0;
};
TPairs Polyface(const std::string& layer, const std::vector<TVector3>& vertices, const std::vector<TFace>& faces,
                bool withSeqEnd = true) {
    // Groups 71 and 72 give the true vertex and face counts of the lists passed in. A test that
    // adds records afterwards, as the one on extreme vertex numbers does, leaves these counts
    // behind the real content.
    TPairs p{{0, "POLYLINE"}, {8, layer}, {66, "1"}, {70, "64"},
             {71, std::to_string(vertices.size())}, {72, std::to_string(faces.size())}};
    // Coordinates come before the faces that refer to them. Their flag 192 is 128 + 64, while a
    // face record carries 128 alone, and that difference in group 70 is what tells the two kinds
    // of VERTEX apart.
    for (const TVector3& v : vertices)
        Append(p, {{0, "VERTEX"}, {8, layer}, {10, Num(v.x)}, {20, Num(v.y)}, {30, Num(v.z)}, {70, "192"}});
    for (const TFace& f : faces) {
        // A face record carries a position of zeros as well, so the codes 10, 20 and 30 occur in
        // it too. Whoever counts pairs by code must expect these after those of the coordinates.
        Append(p, {{0, "VERTEX"}, {8, layer}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "128"},
                   {71, std::to_string(f.a)}, {72, std::to_string(f.b)}, {73, std::to_string(f.c)}});
        // Group 74 is left out for a triangle instead of being written as 0.
        if (f.d != 0) p.push_back({74, std::to_string(f.d)});
    }
    // Without SEQEND the next pair after the mesh is whatever the caller adds, such as the ENDSEC
    // from Drawing.
    if (withSeqEnd) p.push_back({0, "SEQEND"});
    return p;
}

// A whole drawing: a header, the entities, the end of the file.
std::string Drawing(const TPairs& entities) {
    // The HEADER and TABLES sections stand before ENTITIES so that the reader has to pass over
    // sections without faces, including a table called LAYER, before it meets the first entity.
    TPairs p{{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {0, "ENDSEC"},
             {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"},     {2, "LAYER"},  {0, "ENDTAB"}, {0, "ENDSEC"},
             {0, "SECTION"}, {2, "ENTITIES"}};
    Append(p, entities);
    // The end of the section matters as well as the end of the file: the malformed-file cases
    // expect no element from a face whose section runs into EOF without ENDSEC.
    Append(p, {{0, "ENDSEC"}, {0, "EOF"}});
    return Text(p);
}

// What a load showed.
struct TLoadRecord {
    // Lines and boxes are kept in the order they came, so a test can compare the whole log with an
    // expected list.
    std::vector<std::string> Log;
    std::vector<std::u16string> Errors;
    std::vector<int> Progress;
    int Shown = 0;
    int Hidden = 0;
    // Counts every call of Cancelled, also when no cancel is planned, so that one full load can
    // tell a later one where its middle lies.
    int Checks = 0;
    // Answer "cancelled" from this check on (0 = never).
    int CancelAtCheck = 0;

    // The hooks capture this record by address, so it must outlive them and must not be moved
    // while they are in use. Assigning a fresh value to the record keeps its address, and hooks
    // made earlier then write into the cleared fields.
    TDxfLoadHooks Hooks() {
        TDxfLoadHooks h;
        h.Log = [this](const std::string& line) { Log.push_back(line); };
        h.ErrorBox = [this](const std::u16string& text) { Errors.push_back(text); };
        h.SetProgress = [this](int p) { Progress.push_back(p); };
        h.ShowProgress = [this](const std::u16string&) { ++Shown; };
        h.HideProgress = [this] { ++Hidden; };
        // The increment stands first so that it runs on every call, whatever CancelAtCheck is.
        // With CancelAtCheck = 3 the answers are false, false, true and true from then on; with 0
        // the second condition keeps the answer false.
        h.Cancelled = [this] { return ++Checks >= CancelAtCheck && CancelAtCheck > 0; };
        return h;
    }
};

// Runs the reader directly on a text in memory, without a window. The hooks write into the record,
// and the tests look at the returned model and at that record.
class DxfReaderTest : public ::testing::Test {
protected:
    void SetUp() override { testing::InitEditorTestEngine(); }

    // Passes the text's length as the size of the input, against which progress is measured. The
    // record is not cleared here: a test that reads several texts and counts per text must set it
    // to an empty value itself.
    TModelPtr Read(const std::string& text) {
        std::istringstream in(text);
        hooks = record.Hooks();
        return ReadDxf(in, text.size(), u"test.dxf", hooks);
    }
    int FaceCount(const TElementRecord* e) { return e->FaceCount(); }

    TLoadRecord record;
    TDxfLoadHooks hooks;
};

// The drawn position of a vertex: element position plus its position.
TVector3 Drawn(const TElementRecord* e, int vertex) {
    // Positions come from the front buffer and are relative to the element, so two elements can
    // hold equal vertices and still be drawn apart. An element at (4, 1, 0) with a vertex at (-1,
    // -1, 0) is drawn at (3, 0, 0).
    const vn3d::TVertexRecord& v = e->Front()[static_cast<std::size_t>(vertex)];
    return {e->Position.x + v.Position.x, e->Position.y + v.Position.y, e->Position.z + v.Position.z};
}

// The drawn corners of a face.
std::vector<TVector3> FaceCorners(const TElementRecord* e, int face) {
    std::vector<TVector3> out;
    // Corners follow the order of the face's indices, so comparing them one by one also checks the
    // direction in which the triangle winds.
    for (std::int32_t i : e->Faces[static_cast<std::size_t>(face)].Index) out.push_back(Drawn(e, i));
    return out;
}

// ============================================================================
// Codes and values
// ============================================================================

TEST(DxfValues, CodesAreTrimmedIntegersOrMinusOne) {
    struct Case {
        const char* text;
        std::int32_t code;
    };
    // A code has to be a whole decimal number once blanks and tabs around it are removed. "1.0"
    // and "10x" fail on what follows the digits, and 2147483648 fails because it is one more than
    // a signed 32-bit integer holds.
    for (auto [text, code] : {Case{"0", 0}, {"  10", 10}, {"999 ", 999}, {"\t8\t", 8}, {"-5", -5}, {"+7", 7},
                              {"", -1}, {"   ", -1}, {"abc", -1}, {"1.0", -1}, {"10x", -1}, {"2147483647", 2147483647},
                              {"2147483648", -1}, {"99999999999999", -1}, {"--1", -1}})
        EXPECT_EQ(DxfCode(text), code) << "code text '" << text << "'";
}

TEST(DxfValues, NumbersReadCommaAsPointAndZeroForNoNumber) {
    struct Case {
        const char* text;
        float value;
    };
    // Text that is no number and numbers outside the float range both give 0: 1e39 lies above the
    // largest float, about 3.4e38, while 3.4028235e38 still fits. 1e-50 is too small for a float
    // and becomes 0 as well. "1,5,5" is refused just like "1.5.5", since the comma counts as a
    // point.
    for (auto [text, value] : {Case{"1.5", 1.5f}, {"1,5", 1.5f}, {"  -2,25 ", -2.25f}, {"+3", 3.0f}, {".5", 0.5f},
                               {"1e3", 1000.0f}, {"1.0E-2", 0.01f}, {"12", 12.0f}, {"", 0.0f}, {"WALLS", 0.0f},
                               {"1.5.5", 0.0f}, {"1,5,5", 0.0f}, {"inf", 0.0f}, {"nan", 0.0f}, {"-INF", 0.0f},
                               {"1e39", 0.0f}, {"-1e300", 0.0f}, {"2e30", 2e30f}, {"1e29", 1e29f},
                               {"3.4028235e38", std::numeric_limits<float>::max()}, {"1e-50", 0.0f}, {"+-1", 0.0f}, {"0x10", 0.0f}})
        EXPECT_FLOAT_EQ(DxfNumber(text), value) << "value text '" << text << "'";
}

TEST(DxfValues, IntegersRoundHalfToEvenAndRefuseWhatDoesNotFit) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // A half goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, and -0.5 gives 0. "1,6"
    // shows that the comma rule for numbers holds here too. 1e10 and -3e9 do not fit 32 bits and
    // give 0 instead of the nearest limit.
    for (auto [text, value] : {Case{"2.5", 2}, {"3.5", 4}, {"-0.5", 0}, {"192", 192}, {"1,6", 2}, {"-2", -2},
                               {"x", 0}, {"1e10", 0}, {"-3e9", 0}})
        EXPECT_EQ(DxfInteger(text), value) << "value text '" << text << "'";
}

// ============================================================================
// 3DFACE entities
// ============================================================================

TEST_F(DxfReaderTest, FaceWhoseFourthCornerIsTheThirdGivesOneTriangle) {
    TModelPtr m = Read(Drawing(Triangle3D("0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0})));
    ASSERT_EQ(m->Elements->Count(), 1);
    TElementRecord* e = m->Elements->Get(0);
    EXPECT_EQ(e->FaceCount(), 1);
    // Three vertices and not four: the repeated corner is not stored a second time.
    EXPECT_EQ(e->VertexCount(), 3);
    const std::vector<TVector3> corners = FaceCorners(e, 0);
    ExpectNear(corners[0], {0, 0, 0});
    ExpectNear(corners[1], {1, 0, 0});
    ExpectNear(corners[2], {0, 1, 0});
}

TEST_F(DxfReaderTest, FourSidedFaceGivesTwoTrianglesThroughCornersOneFourThree) {
    TModelPtr m = Read(Drawing(Face3D("0", {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0})));
    ASSERT_EQ(m->Elements->Count(), 1);
    TElementRecord* e = m->Elements->Get(0);
    ASSERT_EQ(e->FaceCount(), 2);
    // The two triangles share the first and third corners, so four vertices serve six face
    // indices.
    EXPECT_EQ(e->VertexCount(), 4);
    // The second triangle names corners 1, 4 and 3 in that order, hence (0, 0, 0), (0, 1, 0), (1,
    // 1, 0). The checks below go corner by corner and fail if the order changes, even when the
    // same three points are used.
    const std::vector<TVector3> second = FaceCorners(e, 1);
    ExpectNear(second[0], {0, 0, 0});
    ExpectNear(second[1], {0, 1, 0});
    ExpectNear(second[2], {1, 1, 0});
}

TEST_F(DxfReaderTest, LayersGroupFacesByLayerNumber) {
    // Layers 0 and WALLS (no number) share layer number 0; layer 1 is alone.
    // Elements follow the layer numbers in ascending order.
    TPairs entities = Triangle3D("1", {5, 0, 0}, {6, 0, 0}, {5, 1, 0});
    // Layer 1 was written first, so an element order taken from the file would put it at index 0.
    // WALLS is read as a number, gives 0 and joins the faces of layer "0".
    Append(entities, Triangle3D("0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    Append(entities, Triangle3D("WALLS", {0, 0, 2}, {1, 0, 2}, {0, 1, 2}));
    TModelPtr m = Read(Drawing(entities));
    ASSERT_EQ(m->Elements->Count(), 2);
    EXPECT_EQ(m->Elements->Get(0)->FaceCount(), 2);
    EXPECT_EQ(m->Elements->Get(1)->FaceCount(), 1);
    // Only the triangle on layer 1 starts at x = 5, which identifies the second element as that
    // layer.
    ExpectNear(FaceCorners(m->Elements->Get(1), 0)[0], {5, 0, 0});
}

TEST_F(DxfReaderTest, LayerNumbersAreSortedAsUnsignedSixteenBitValues) {
    // Layer -1 is 65535 and sorts after 70000, which is 4464.
    TPairs entities = Triangle3D("-1", {1, 0, 0}, {2, 0, 0}, {1, 1, 0});
    Append(entities, Triangle3D("70000", {3, 0, 0}, {4, 0, 0}, {3, 1, 0}));
    // 12.5 is a half and rounds to the even 12. The sorted numbers are therefore 12, 4464 (70000 -
    // 65536) and 65535, the reverse of the order in the file, and the first corners come out at x
    // = 5, 3 and 1.
    Append(entities, Triangle3D("12.5", {5, 0, 0}, {6, 0, 0}, {5, 1, 0}));
    TModelPtr m = Read(Drawing(entities));
    ASSERT_EQ(m->Elements->Count(), 3);
    ExpectNear(FaceCorners(m->Elements->Get(0), 0)[0], {5, 0, 0});
    ExpectNear(FaceCorners(m->Elements->Get(1), 0)[0], {3, 0, 0});
    ExpectNear(FaceCorners(m->Elements->Get(2), 0)[0], {1, 0, 0});
}

TEST_F(DxfReaderTest, CoordinatesWrittenWithCommaReadAsDecimals) {
    // Written pair by pair because Num writes a point. The fourth corner repeats the third, so the
    // result is one triangle, and the values mix comma decimals with plain integers.
    TPairs face{{0, "3DFACE"}, {8, "0"}, {10, "1,5"}, {20, "0"}, {30, "0"}, {11, "2,5"}, {21, "0"},
                {31, "0"},     {12, "1,5"}, {22, "1,25"}, {32, "0"}, {13, "1,5"}, {23, "1,25"}, {33, "0"}};
    TModelPtr m = Read(Drawing(face));
    ASSERT_EQ(m->Elements->Count(), 1);
    const std::vector<TVector3> corners = FaceCorners(m->Elements->Get(0), 0);
    ExpectNear(corners[0], {1.5f, 0, 0});
    ExpectNear(corners[2], {1.5f, 1.25f, 0});
}

TEST_F(DxfReaderTest, FaceOmittingGroupsInheritsThemFromTheFaceBefore) {
    TPairs entities = Triangle3D("3", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The second face gives only its first corner's x and no layer.
    Append(entities, {{0, "3DFACE"}, {10, "7"}, {62, "5"}});
    TModelPtr m = Read(Drawing(entities));
    // One element means that the second face also took over layer 3. Had its layer fallen back to
    // 0, there would be two elements.
    ASSERT_EQ(m->Elements->Count(), 1);
    TElementRecord* e = m->Elements->Get(0);
    ASSERT_EQ(e->FaceCount(), 2);
    const std::vector<TVector3> second = FaceCorners(e, 1);
    // Only x was given for this corner, so y and z are the zeros of the first face's corner. The
    // next corner, (1, 0, 0), is inherited whole.
    ExpectNear(second[0], {7, 0, 0});
    ExpectNear(second[1], {1, 0, 0});
}

TEST_F(DxfReaderTest, LastFaceBeforeEndOfSectionIsStoredOnceAcrossTwoEntitySections) {
    // Put together by hand because Drawing writes a single ENTITIES section.
    TPairs p{{0, "SECTION"}, {2, "ENTITIES"}};
    Append(p, Triangle3D("0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    Append(p, {{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
    Append(p, Triangle3D("0", {0, 0, 1}, {1, 0, 1}, {0, 1, 1}));
    Append(p, {{0, "ENDSEC"}, {0, "EOF"}});
    TModelPtr m = Read(Text(p));
    ASSERT_EQ(m->Elements->Count(), 1);
    // A count of 1 would mean that a face was lost at the end of its section, and 3 that the last
    // face of the first section was stored again when the second one began. Both faces are on
    // layer 0, which gathers faces across sections into one element.
    EXPECT_EQ(m->Elements->Get(0)->FaceCount(), 2);
}

// ============================================================================
// Polyface meshes
// ============================================================================

TEST_F(DxfReaderTest, PolyfaceFacesTakeVertexNumbersByAbsoluteValue) {
    const std::vector<TVector3> square{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    struct Case {
        const char* what;
        std::vector<TFace> faces;
        int triangles;
        TVector3 firstCorners[3];
    };
    // A sign on a vertex number does not change which vertex is meant, so {1, -2, 3} gives corners
    // 1, 2 and 3. In the case with a zero, the record {1, 0, 3} is skipped without an error and
    // the first stored face is {4, 3, 2}, that is (0, 2, 0), (2, 2, 0), (2, 0, 0).
    const Case cases[] = {
        {"invisible edge", {{1, -2, 3}}, 1, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}},
        {"zero number is no face", {{1, 0, 3}, {4, 3, 2}}, 1, {{0, 2, 0}, {2, 2, 0}, {2, 0, 0}}},
        {"quad gives its first triangle", {{1, 2, 3, 4}}, 1, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}},
        {"two faces", {{1, 2, 3}, {-1, -3, -4}}, 2, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}},
    };
    for (const Case& c : cases) {
        TModelPtr m = Read(Drawing(Polyface("MESH", square, c.faces)));
        ASSERT_EQ(m->Elements->Count(), 1) << c.what;
        TElementRecord* e = m->Elements->Get(0);
        ASSERT_EQ(e->FaceCount(), c.triangles) << c.what;
        const std::vector<TVector3> corners = FaceCorners(e, 0);
        for (int i = 0; i < 3; ++i) ExpectNear(corners[static_cast<std::size_t>(i)], c.firstCorners[i]);
        // The record is not cleared between the cases, so this also covers the cases before: none
        // of them may have raised an error box.
        EXPECT_TRUE(record.Errors.empty()) << c.what;
    }
}

TEST_F(DxfReaderTest, FaceNamingAnUndefinedVertexStopsThatMeshOnly) {
    const std::vector<TVector3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The first mesh: one good face, then one naming vertex 9 of 3, then a
    // good one that is dropped. The second mesh reads whole.
    TPairs entities = Polyface("A", tri, {{1, 2, 3}, {1, 9, 3}, {3, 2, 1}});
    Append(entities, Polyface("B", tri, {{1, 2, 3}, {2, 3, 1}}));
    TModelPtr m = Read(Drawing(entities));
    // One box for the whole mesh, as reading its faces ends at the first bad number.
    ASSERT_EQ(record.Errors.size(), 1u);
    // The box text separates its two lines with a carriage return, not with a line feed.
    EXPECT_EQ(record.Errors[0], u"Error in test.dxf\rFace in mesh refers to undefined vertex.");
    ASSERT_EQ(m->Elements->Count(), 2);
    // The face stored before the bad record is kept. The valid {3, 2, 1} after it is not,
    // otherwise the count would be 2.
    EXPECT_EQ(m->Elements->Get(0)->FaceCount(), 1);
    EXPECT_EQ(m->Elements->Get(1)->FaceCount(), 2);
}

TEST_F(DxfReaderTest, ExtremeVertexNumbersAreUndefinedVerticesOrNoFace) {
    const std::vector<TVector3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        const char* number;
        std::size_t errors;
        int faces;
    };
    // Numbers read as floats: beyond the 32-bit range they count as 0, which
    // makes the record no face at all.
    for (auto [number, errors, faces] : {Case{"2147483520", 1, 0}, {"-2147483648", 1, 0}, {"-2147483520", 1, 0},
                                         {"4", 1, 0}, {"2147483647", 0, 0}, {"1e12", 0, 0}, {"-3", 0, 1}}) {
        // Errors are counted per number, so each round starts from an empty record.
        record = {};
        TPairs entities = Polyface("A", tri, {});
        // The face record has to stand inside the POLYLINE, so its closing pair is removed and
        // written again after the record.
        entities.pop_back();  // SEQEND
        Append(entities, {{0, "VERTEX"}, {70, "128"}, {71, "1"}, {72, number}, {73, "2"}, {0, "SEQEND"}});
        TModelPtr m = Read(Drawing(entities));
        EXPECT_EQ(record.Errors.size(), errors) << number;
        // A mesh left without any face still makes an element, so the count is 1 in every round.
        ASSERT_EQ(m->Elements->Count(), 1) << number;
        EXPECT_EQ(m->Elements->Get(0)->FaceCount(), faces) << number;
    }
}

TEST_F(DxfReaderTest, PolylineThatIsNoPolyfaceGivesOneEmptyElement) {
    // A 3D polyline: vertices with flag 32 are neither coordinates nor faces.
    TPairs entities{{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "8"}};
    // The vertices carry real positions, which shows that they are passed over because of their
    // flag and not because they lack coordinates.
    for (int i = 0; i < 3; ++i)
        Append(entities, {{0, "VERTEX"}, {8, "0"}, {10, std::to_string(i)}, {20, "0"}, {30, "0"}, {70, "32"}});
    entities.push_back({0, "SEQEND"});
    Append(entities, Triangle3D("4", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    TModelPtr m = Read(Drawing(entities));
    ASSERT_EQ(m->Elements->Count(), 2);
    // The element made for the POLYLINE holds neither vertices nor faces but keeps its place in
    // front of the layer's element. Code that walks the elements must cope with an empty one.
    EXPECT_EQ(m->Elements->Get(0)->VertexCount(), 0);
    EXPECT_EQ(m->Elements->Get(0)->FaceCount(), 0);
    EXPECT_EQ(m->Elements->Get(1)->FaceCount(), 1);
}

TEST_F(DxfReaderTest, LogTellsPolyfacesAndStrayVertices) {
    const std::vector<TVector3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    TPairs entities = Polyface("MESH1", tri, {{1, 2, 3}});
    // Two VERTEX entities outside any POLYLINE are only counted.
    Append(entities, {{0, "VERTEX"}, {10, "5"}, {0, "VERTEX"}, {10, "6"}, {0, "LINE"}, {10, "1"}});
    Read(Drawing(entities));
    // The whole log is compared, so order and wording both count. The mesh has four VERTEX
    // entities of its own, three coordinates and one face, and none of them enters the final
    // "Vertices: 2".
    const std::vector<std::string> expected{"Polyface Name: MESH1", "Polyface Mesh", "Polyface Mesh: 3 vertices.",
                                            "Polyface Mesh: 1 faces.", "Vertices: 2"};
    EXPECT_EQ(record.Log, expected);
}

TEST_F(DxfReaderTest, LayerNamesOfPolyfaceVerticesNameElementsByPosition) {
    const std::vector<TVector3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    TPairs entities = Polyface("Hull", tri, {{1, 2, 3}});
    Append(entities, Polyface("Hull", tri, {{1, 2, 3}}));
    Append(entities, Polyface("Mast", tri, {{1, 2, 3}}));
    // The names met are Hull and Mast, each once: they go to the first two
    // elements, whatever their own layers were.
    Append(entities, Triangle3D("7", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    TModelPtr m = Read(Drawing(entities));
    ASSERT_EQ(m->Elements->Count(), 4);
    EXPECT_EQ(vn3d::GetElementName(m->Elements->Get(0)), u"Hull");
    // The second mesh lies on layer Hull as well, but that name was already in the list, so the
    // second element receives the next name, Mast. The third and fourth find the list used up and
    // stay without a name.
    EXPECT_EQ(vn3d::GetElementName(m->Elements->Get(1)), u"Mast");
    EXPECT_EQ(vn3d::GetElementName(m->Elements->Get(2)), u"");
    EXPECT_EQ(vn3d::GetElementName(m->Elements->Get(3)), u"");
}

// ============================================================================
// Centring
// ============================================================================

TEST_F(DxfReaderTest, ElementsAreCentredOnTheirVerticesInBothBuffers) {
    TModelPtr m = Read(Drawing(Triangle3D("0", {3, 0, 0}, {6, 0, 0}, {3, 3, 0})));
    ASSERT_EQ(m->Elements->Count(), 1);
    TElementRecord* e = m->Elements->Get(0);
    // The centre is the mean of the vertices: x = (3 + 6 + 3) / 3 = 4 and y = (0 + 0 + 3) / 3 = 1.
    // It is not the middle of the bounding box, which would be (4.5, 1.5, 0).
    ExpectNear(e->Position, {4, 1, 0});
    // The back buffer has to be centred along with the front one. If one of them kept file
    // coordinates, the mesh would jump by the element's position once the buffers changed roles.
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(e->Buffers[b].size(), 3u);
        for (const vn3d::TVertexRecord& v : e->Buffers[b]) {
            ExpectNear(v.Position, v.BasePosition);
            // After a load the normal and the texture coordinate hold the same values as the
            // centred base position, so centring must move all four fields together.
            ExpectNear(v.Normal, v.BasePosition);
            ExpectNear(v.TexCoord, v.BasePosition);
        }
    }
    // The first corner (3, 0, 0) less the centre (4, 1, 0).
    ExpectNear(e->Buffers[0][0].BasePosition, {-1, -1, 0});
    // The drawn triangle stays where the file put it.
    ExpectNear(Drawn(e, 1), {6, 0, 0});
    // The bounds are those of the drawn mesh, with the element's position included: the centred
    // vertices alone would reach from (-2, -1, 0) or so and not from the origin.
    ExpectNear(m->BoundsMin, {0, 0, 0});
    ExpectNear(m->BoundsMax, {6, 3, 0});
    // A modifier pass starts from the centred base positions of the back
    // buffer too.
    ASSERT_TRUE(e->Modifiers->Add(e, vn3d::kModifierUVW));
    vn3d::ApplyModifiers(m.get(), vn3d::kModUVWSettings);
    ExpectNear(Drawn(e, 1), {6, 0, 0});
}

// ============================================================================
// Progress and cancelling
// ============================================================================

TEST_F(DxfReaderTest, ProgressIsSetAtEveryHundredthByte) {
    // Pairs of exactly ten bytes: position 100 after ten pairs, and so on.
    std::string text;
    // "999\n" is four bytes and "12345\n" six, so the text is 1000 bytes long and position 100 is
    // 10 percent.
    for (int i = 0; i < 100; ++i) text += "999\n12345\n";
    Read(text);
    // One call per 100 bytes and not one per pair: a hundred pairs give ten values, the last one
    // at the very end of the text.
    const std::vector<int> expected{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    EXPECT_EQ(record.Progress, expected);
    // The text holds no drawing, yet the progress dialog is shown once and hidden once.
    EXPECT_EQ(record.Shown, 1);
    EXPECT_EQ(record.Hidden, 1);
}

TEST_F(DxfReaderTest, CancellingKeepsWhatWasRead) {
    const std::vector<TVector3> tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    TPairs entities;
    // Every mesh becomes an element of its own even though all share one layer name, so the number
    // of elements tells how far a load came.
    for (int i = 0; i < 50; ++i) Append(entities, Polyface("M", tri, {{1, 2, 3}}));
    const std::string text = Drawing(entities);
    // Read everything once to know how many checks a whole load makes.
    TModelPtr whole = Read(text);
    ASSERT_EQ(whole->Elements->Count(), 50);
    const int checks = record.Checks;
    record = {};
    // Half of the checks of the full load puts the cancel well inside the entities. The record was
    // emptied just before, so the count starts from zero again.
    record.CancelAtCheck = checks / 2;
    TModelPtr part = Read(text);
    EXPECT_GT(part->Elements->Count(), 0);
    EXPECT_LT(part->Elements->Count(), 50);
    // The mesh being read at the moment of the cancel may lack its face, so 0 is allowed as well
    // as 1.
    for (const auto& e : *part->Elements) EXPECT_LE(e->FaceCount(), 1);
    // A cancelled load must still close the dialog it opened.
    EXPECT_EQ(record.Hidden, 1);
}

// ============================================================================
// Malformed and unusual files
// ============================================================================

TEST_F(DxfReaderTest, MalformedFilesGiveModelsOrNoneWithoutCrashing) {
    const std::string face = Drawing(Triangle3D("0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    // The A's lengthen a value line in one case and a code line in another. As a code line they
    // are no number, so that pair is passed over together with its value.
    std::string longLine(1000, 'A');
    struct Case {
        const char* what;
        std::string text;
        // -1: no drawing, no model.
        int elements;
    };
    // The expected count separates text that is no drawing (-1) from a drawing without usable
    // faces (0): a lone HEADER section is enough for the latter. EOF ends the reading at once, so
    // the complete drawing behind an early EOF is not seen. The noise text passes its length
    // because it starts with a zero byte, at which a plain C string would end.
    const std::vector<Case> cases = {
        {"empty", "", -1},
        {"one line", "0\n", -1},
        {"no entities section", Text({{0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}, {0, "EOF"}}), 0},
        {"binary noise", std::string("\x00\xff\x01\r\r\n\x80garbage\n\n\n", 17), -1},
        {"CR LF lines", Text({{0, "SECTION"}, {2, "ENTITIES"}}, "\r\n") +
                            Text(Triangle3D("0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), "\r\n") +
                            Text({{0, "ENDSEC"}, {0, "EOF"}}, "\r\n"),
         1},
        {"CR lines", Text({{0, "SECTION"}, {2, "ENTITIES"}}, "\r") +
                         Text(Triangle3D("0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), "\r") +
                         Text({{0, "ENDSEC"}, {0, "EOF"}}, "\r"),
         1},
        {"no final newline", face.substr(0, face.size() - 1), 1},
        {"EOF before any section", Text({{0, "EOF"}}) + face, -1},
        {"long lines are cut", std::string("0\nSECTION") + longLine + "\n2\nENTITIES\n" + face, 1},
        {"long code line", longLine + "\nignored\n" + face, 1},
        {"entities without end", Text({{0, "SECTION"}, {2, "ENTITIES"}}) +
                                     Text(Triangle3D("0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0})) + Text({{0, "EOF"}}),
         0},
        {"polyline without SEQEND", Drawing(Polyface("P", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, false)),
         1},
        {"face record before any coordinate", Drawing({{0, "POLYLINE"}, {70, "64"}, {0, "VERTEX"}, {70, "128"},
                                                       {71, "1"}, {72, "2"}, {73, "3"}, {0, "SEQEND"}}),
         1},
        {"huge numbers", Drawing({{0, "3DFACE"}, {8, "1e38"}, {10, "3e38"}, {20, "-3e38"}, {30, "1e-45"},
                                  {11, "1e-50"}, {21, "3.4028235e38"}, {31, "-1e38"}}),
         1},
        {"numbers that are no finite float", Drawing({{0, "3DFACE"}, {10, "1"}, {11, "nan"}, {21, "inf"}, {31, "1e400"}}),
         -1},
    };
    for (const Case& c : cases) {
        record = {};
        TModelPtr m = Read(c.text);
        // No model is expected here, and the checks further down would dereference it, so the loop
        // moves on.
        if (c.elements < 0) {
            EXPECT_FALSE(m) << c.what;
            continue;
        }
        ASSERT_TRUE(m) << c.what;
        EXPECT_EQ(m->Elements->Count(), c.elements) << c.what;
        // Whatever a damaged file contains, a model that is returned must have face indices within
        // its own vertices, since drawing and editing use them without asking again about the
        // file.
        for (const auto& e : *m->Elements)
            for (const vn3d::TFaceRecord& f : e->Faces)
                for (std::int32_t i : f.Index) {
                    EXPECT_GE(i, 0) << c.what;
                    EXPECT_LT(i, e->VertexCount()) << c.what;
                }
    }
}

// A coordinate keeps a number that is no finite float as it is, so that the
// drawing holding it can be refused; a text that is no number is 0.
TEST(DxfValues, CoordinatesKeepNumbersThatAreNoFiniteFloat) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        float value;
    };
    // These differ from DxfNumber for the same text: "1e39" gives infinity here and 0 there. Exact
    // comparison works because an infinity equals itself. "1e-400" is too small, not too large,
    // and gives 0.
    for (auto [text, value] : {Case{"1,5", 1.5f}, {"WALLS", 0.0f}, {"", 0.0f}, {"inf", kInf}, {"-INF", -kInf},
                               {"1e39", kInf}, {"-1e400", -kInf}, {"+1e99999", kInf}, {"1e-400", 0.0f},
                               {"3.4028235e38", std::numeric_limits<float>::max()}})
        EXPECT_EQ(DxfCoordinate(text), value) << "value text '" << text << "'";
    // A NaN is unequal to everything, itself included, so it cannot stand in the table above.
    EXPECT_TRUE(std::isnan(DxfCoordinate("nan")));
}

// The value of the n-th pair of a code replaced.
TPairs Replaced(TPairs pairs, int code, int n, const std::string& value) {
    // The counter goes down only on pairs with the wanted code, because && skips its right side
    // otherwise. With code 20 and n = 1 the first such pair is passed and the second, the y of the
    // second vertex, is changed; after that n is negative and no later pair matches.
    for (auto& [c, v] : pairs)
        if (c == code && n-- == 0) v = value;
    return pairs;
}

// A face or mesh vertex with a coordinate that is no finite float, and
// vertices that centring would move past the float range, make a damaged
// drawing: no model, cancelled or not.
TEST_F(DxfReaderTest, CoordinatesThatAreNoFiniteFloatRefuseTheDrawing) {
    const TPairs face = Triangle3D("0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const TPairs mesh = Polyface("M", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    struct Case {
        const char* what;
        TPairs entities;
        int code;
        int n;
    };
    // For a 3DFACE the code alone selects the corner, so n is 0. For a mesh all vertices share the
    // codes 10, 20 and 30 and n selects the vertex; n stays below 3 because the fourth pair of
    // such a code belongs to the face record.
    const Case cases[] = {
        {"3DFACE corner 1 x", face, 10, 0}, {"3DFACE corner 2 y", face, 21, 0}, {"3DFACE corner 3 z", face, 32, 0},
        {"3DFACE corner 4 x", face, 13, 0}, {"mesh vertex x", mesh, 10, 0},     {"mesh vertex y", mesh, 20, 1},
        {"mesh vertex z", mesh, 30, 2},
    };
    for (const Case& c : cases)
        for (const char* value : {"nan", "inf", "-inf", "1e39", "-1e400"}) {
            record = {};
            EXPECT_FALSE(Read(Drawing(Replaced(c.entities, c.code, c.n, value)))) << c.what << " " << value;
        }

    // Centred on x = 1e38, the corner at -3e38 would lie at -4e38.
    EXPECT_FALSE(Read(Drawing(Triangle3D("0", {3e38f, 0, 0}, {3e38f, 1, 0}, {-3e38f, 0, 1}))));
    // As far apart around a centre between them: read, every value finite.
    TModelPtr far = Read(Drawing(Triangle3D("0", {3e38f, 0, 0}, {-3e38f, 0, 0}, {0, 1, 0})));
    ASSERT_TRUE(far);
    EXPECT_TRUE(vn3d::ModelValuesFinite(*far));

    // A cancelled load that read such a value gives no model either.
    record = {};
    record.CancelAtCheck = 1000;
    // The bad face comes first and 200 good ones follow, so the value is read long before the
    // cancel takes effect.
    TPairs entities = Replaced(face, 10, 0, "nan");
    for (int i = 0; i < 200; ++i) Append(entities, face);
    std::istringstream in(Drawing(entities));
    hooks = record.Hooks();
    EXPECT_FALSE(ReadDxf(in, in.str().size(), u"test.dxf", hooks));
    // Shows that the load did reach the cancelling check. With fewer checks the drawing would have
    // been refused at its normal end and the cancelled path would not have been tested.
    EXPECT_GE(record.Checks, 1000);
}

TEST_F(DxfReaderTest, FilesThatCannotBeOpenedGiveNoModelAndShowNothing) {
    QTemporaryDir dir;
    hooks = record.Hooks();
    EXPECT_FALSE(LoadDxfFile(testing::TempFile(dir, "missing.dxf"), hooks));
    // A path that exists but is a directory has to end like a missing file.
    EXPECT_FALSE(LoadDxfFile(dir.path().toStdU16String(), hooks));
    // The progress dialog may appear only after the file has been opened, or it would flash up for
    // a file that cannot be read.
    EXPECT_EQ(record.Shown, 0);
    EXPECT_TRUE(record.Log.empty());
}

// ============================================================================
// In the main window
// ============================================================================

class DxfMainFormTest : public ::testing::Test {
protected:
    // The reader's unit is initialised before the form is built, and the form gets its options at
    // construction, so EnableView must be set before that.
    void SetUp() override {
        testing::InitEditorTestEngine();
        InitDxfReaderUnit();
        TMainFormOptions options;
        options.EnableView = false;
        form = std::make_unique<TMainForm>(options);
    }
    void TearDown() override {
        // The form goes first, while the prompts and the editor's globals still exist. By member
        // order alone it would be destroyed after the prompts, since it is declared before them.
        form.reset();
        // This pointer and the editor's globals outlive the fixture, so they are put back here and
        // the next test does not inherit them.
        LoadDxfProc = nullptr;
        ResetEditorGlobals();
    }
    std::u16string Write(const char* name, const std::string& text) {
        const std::u16string file = testing::TempFile(dir, name);
        // Binary mode keeps the line ends as the test wrote them on every platform. The stream
        // closes when the function returns, so the file is complete before the caller opens it.
        std::ofstream out(std::filesystem::path(QString::fromStdU16String(file).toStdString()), std::ios::binary);
        out << text;
        return file;
    }

    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
    // Must stay above scoped, which is built from it: members are constructed from top to bottom
    // and destroyed the other way round, so the prompts exist for as long as they are installed.
    platform::ScriptedUiPrompts prompts;
    platform::ScopedPrompts scoped{prompts};
};

TEST_F(DxfMainFormTest, OpeningADxfFileLoadsItsMeshWithTheLoadLog) {
    TPairs entities = Polyface("Hull", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    Append(entities, Triangle3D("2", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    // The extension is in capitals, so choosing the reader must not depend on its case.
    const std::u16string file = Write("ship.DXF", Drawing(entities));
    // A cancel left over from before does not stop the next load.
    form->Cancelled = true;
    form->OpenModel(file);
    ASSERT_TRUE(form->Model());
    EXPECT_EQ(form->Model()->Elements->Count(), 2);
    EXPECT_EQ(vn3d::GetElementName(form->Model()->Elements->Get(0)), u"Hull");
    // Save then asks for a name: the file is no model file.
    EXPECT_TRUE(form->FileName.empty());
    EXPECT_TRUE(form->LoadLog.contains(QStringLiteral("Polyface Name: Hull")));
    // The mesh's own vertices do not count here, and the file has no stray ones.
    EXPECT_TRUE(form->LoadLog.contains(QStringLiteral("Vertices: 0")));
    EXPECT_TRUE(form->LoadLog.contains(QStringLiteral("Elements: 2")));
    // The label keeps its text after the dialog is hidden, so it can still be read once the load
    // is over.
    EXPECT_EQ(form->ProgressForm->stLoading->text(), QStringLiteral("Loading: ") + QString::fromStdU16String(file));
    EXPECT_FALSE(form->ProgressForm->isVisible());
    EXPECT_TRUE(prompts.AskedPrompts().empty());
}

TEST_F(DxfMainFormTest, UndefinedVertexShowsTheErrorBoxAndTheModelStillOpens) {
    // The second face names vertex 5 of 3, and the first one is good and must survive.
    const std::u16string file =
        Write("bad.dxf", Drawing(Polyface("A", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 2, 5}})));
    form->OpenModel(file);
    ASSERT_TRUE(form->Model());
    // The model opens with the one face read before the error instead of being refused as a whole.
    EXPECT_EQ(form->Model()->Elements->Get(0)->FaceCount(), 1);
    const auto boxes = prompts.AskedOf(platform::ScriptedUiPrompts::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("Error in ") + QString::fromStdU16String(file) +
                                 QStringLiteral("\rFace in mesh refers to undefined vertex."));
    EXPECT_EQ(boxes[0].Icon, platform::PromptIcon::Error);
}

TEST_F(DxfMainFormTest, AFileWithoutADrawingIsRefusedAndTheOpenModelStays) {
    // A model of the editor's own, its bytes named .dxf.
    vn3d::TModelPtr own{vn3d::NewModel()};
    vn3d::testing::AddMesh(own.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const std::u16string cgmBytes = testing::TempFile(dir, "model.dxf");
    // Asserted because a file that was not written would be refused for being missing, and the
    // case would test something else.
    ASSERT_TRUE(vn3d::SaveModelFile(cgmBytes, own.get()));
    struct Case {
        const char* what;
        std::u16string file;
    };
    // The text file contains a well-formed pair, code 0 with value "milk", so having a pair is not
    // enough to count as a drawing.
    const Case cases[] = {{"a text file", Write("notes.dxf", "Shopping list\nbread\n0\nmilk\n")},
                          {"a model file", cgmBytes},
                          {"an empty file", Write("empty.dxf", "")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An open drawing with an edit not yet saved.
        form->SetModified(false);
        form->OpenModel(Write("open.dxf", Drawing(Triangle3D("0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}))));
        // Kept to compare by address below: the refused load must leave this very model open, not
        // an equal copy.
        vn3d::TModelRecord* const open = form->Model();
        ASSERT_TRUE(open);
        form->SetModified(true);
        // Taken before the refused load, to show that its log does not replace that of the open
        // model.
        const QStringList log = form->LoadLog;
        prompts.ClearAsked();
        // No to the save question: the open model's edit is kept for later.
        prompts.QueueMessageAnswer(platform::PromptResult::No);
        form->OpenModel(c.file);
        ASSERT_EQ(form->Model(), open);
        EXPECT_EQ(open->Elements->Count(), 1);
        EXPECT_TRUE(form->Modified());
        EXPECT_EQ(form->LoadLog, log);
        EXPECT_FALSE(form->ProgressForm->isVisible());
        const auto boxes = prompts.AskedOf(platform::ScriptedUiPrompts::Kind::Message);
        // Two boxes in a fixed order, the save question and then the refusal. The reader adds none
        // of its own.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].Text, QStringLiteral("This file has been modified\rSave?"));
        EXPECT_EQ(boxes[1].Text, QStringLiteral("Cannot open ") + QString::fromStdU16String(c.file) +
                                     QStringLiteral("\rIt is not a model the editor reads: the file is damaged or "
                                                    "is no DXF model."));
        EXPECT_EQ(boxes[1].Icon, platform::PromptIcon::Error);
        // The edit is still unsaved: closing asks about it.
        prompts.ClearAsked();
        // Cancel makes close() return false, which keeps the form in use for the next round.
        prompts.QueueMessageAnswer(platform::PromptResult::Cancel);
        EXPECT_FALSE(form->close());
        ASSERT_EQ(prompts.AskedOf(platform::ScriptedUiPrompts::Kind::Message).size(), 1u);
    }

    // A real drawing without faces opens as a model without elements.
    form->SetModified(false);
    prompts.ClearAsked();
    // Drawing adds an ENTITIES section even when there is nothing to put in it, and that makes the
    // text a drawing.
    const std::u16string faceless = Write("faceless.dxf", Drawing({}));
    form->OpenModel(faceless);
    ASSERT_TRUE(form->Model());
    EXPECT_EQ(form->Model()->Elements->Count(), 0);
    EXPECT_TRUE(prompts.AskedPrompts().empty());
}

TEST_F(DxfMainFormTest, MissingDxfFileLeavesNoModelAndSaysSo) {
    // No model is open beforehand, so there is no save question and the only box is the one about
    // the missing file.
    form->OpenModel(testing::TempFile(dir, "none.dxf"));
    EXPECT_FALSE(form->Model());
    // The reader opened nothing, so it showed no progress and no box of its
    // own; the main window names the file.
    EXPECT_FALSE(form->ProgressForm->isVisible());
    const auto boxes = prompts.AskedOf(platform::ScriptedUiPrompts::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("Cannot open ") + QString::fromStdU16String(testing::TempFile(dir, "none.dxf")) +
                                 QStringLiteral("\rThe file does not exist."));
    EXPECT_EQ(boxes[0].Icon, platform::PromptIcon::Error);
}

}  // namespace
}  // namespace vantor
