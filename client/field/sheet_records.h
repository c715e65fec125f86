#ifndef ZARVO_SHEET_RECORDS_H
#define ZARVO_SHEET_RECORDS_H
/*
 * The records that cross between the client and a character-sheet plug-in
 * library, and the plug-in's entry points. Plain C, so a plug-in written in
 * any language that can call C reads them; nothing of the client's own
 * types crosses.
 *
 * The client loads the library "Tallyleaf" from beside its executable and
 * looks its entries up by name:
 *
 *   TallyleafProc        (SheetData*, SheetCallbacks*) -> int32
 *                        called once per drawn frame while a sheet is open:
 *                        0 keeps the sheet open, any other value closes it,
 *                        2 closes it and writes the edited values back
 *   TallyleafMouseEvent  (message, wParam, lParam)
 *                        left button down, up and double click, mouse move,
 *                        right button down and up, while a sheet is open
 *   TallyleafKeyEvent    (character code)
 *                        each typed character while a sheet is open
 *
 * Without TallyleafProc the client shows its own inventory window instead
 * and forwards no input.
 *
 * Layout: fields in the order below, 32-bit integers and native pointers,
 * natural alignment. Each record's first field holds its own size, so a
 * plug-in can check that it was built for this layout: on a 32-bit build
 * SheetData is 92 bytes, SheetCallbacks 20 and SheetListItem 20.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Capacities of the texts the client hands over. */
#define SHEET_NAME_CAPACITY 1024
#define SHEET_ITEM_TEXT_CAPACITY 512
/* Entries of one list array; the used entries are followed by a null entry
 * unless all of them are used. */
#define SHEET_LIST_ENTRIES 50

/* The values of TallyleafProc's result. */
#define SHEET_KEEP_OPEN 0
#define SHEET_CLOSE 1
#define SHEET_CLOSE_AND_APPLY 2

/* One text of a list. */
typedef struct SheetListItem {
    int32_t Size;                 /* sizeof(SheetListItem) */
    char* Text;                   /* SHEET_ITEM_TEXT_CAPACITY bytes, NUL-terminated */
    int32_t Capacity;             /* SHEET_ITEM_TEXT_CAPACITY */
    int32_t Reserved;             /* 0 */
    struct SheetListItem* Next;   /* the following used item; null in the last */
} SheetListItem;

/* A list: an array of SHEET_LIST_ENTRIES item pointers; an empty list has a
 * null first entry. */
typedef SheetListItem** SheetList;

/* The character whose sheet is open. */
typedef struct SheetData {
    int32_t Size;                 /* sizeof(SheetData) */
    int32_t FirstCall;            /* 1 on the first call after the sheet opened, then 0 */
    int32_t Reserved1;            /* 0 */
    char* Name;                   /* SHEET_NAME_CAPACITY bytes, NUL-terminated */
    char* Player;                 /* the participant who controls the character; same */
    int32_t ArmourClass;          /* the total when the sheet opened */
    int32_t InitiativeRoll;
    int32_t HitPoints;
    int32_t MaxHitPoints;
    /* Strength, Dexterity, Constitution, Intelligence, Wisdom, Charisma, Fae */
    int32_t Abilities[7];
    int32_t Speed;                /* in feet */
    SheetList Attacks;            /* one entry per attack line */
    SheetList Damage;             /* one entry: the damage text */
    SheetList Skills;             /* one entry: the skills joined with ", " */
    SheetList Feats;              /* one entry: the feats joined with ", " */
    void* Reserved2;              /* null */
    SheetList CarriedItems;       /* one entry per carried thing: its name */
} SheetData;

/* Drawing routines the client lends the plug-in (render thread, inside its
 * TallyleafProc call). */
typedef void (*SheetDrawTextProc)(float x, float y, const char* text);
typedef void (*SheetIdleProc)(void);
typedef void (*SheetIdle3Proc)(int32_t a, int32_t b, int32_t c);

typedef struct SheetCallbacks {
    int32_t Size;                 /* sizeof(SheetCallbacks) */
    /* White text in the client's first bitmap font at (x, y, 0) in view
     * coordinates (-1..+1 across the window), over everything drawn so far. */
    SheetDrawTextProc DrawText;
    SheetDrawTextProc DrawText2;  /* the same routine */
    SheetIdleProc Idle;           /* does nothing */
    SheetIdle3Proc Idle3;         /* does nothing */
} SheetCallbacks;

/* The entry points, by the names the client looks up. */
typedef int32_t (*TallyleafProcEntry)(SheetData* data, SheetCallbacks* callbacks);
typedef void (*TallyleafMouseEventEntry)(uint32_t message, uint32_t wParam, uint32_t lParam);
typedef void (*TallyleafKeyEventEntry)(uint32_t charCode);

#ifdef __cplusplus
}  /* extern "C" */

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SheetData) == 92, "SheetData keeps its 32-bit layout");
static_assert(sizeof(SheetCallbacks) == 20, "SheetCallbacks keeps its 32-bit layout");
static_assert(sizeof(SheetListItem) == 20, "SheetListItem keeps its 32-bit layout");
#endif
#endif

#endif /* ZARVO_SHEET_RECORDS_H */
