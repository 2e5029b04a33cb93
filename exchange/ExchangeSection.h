/*
 * Lays out, byte for byte, the shared sections of Ostrix, Venlow and Gorrick as packed structs,
 * with static_asserts that fix every field offset and section size at compile time. Ostrix and
 * Venlow share one shape: relations that each hold symbols with their subscribers and a ring of
 * commands, followed by per-system queues and reply lists. Gorrick instead holds terminals that
 * each carry a queue of transaction strings, followed by per-system transaction replies. The
 * writeInitialImage overloads must run on zero-filled memory, because they set only the fields
 * whose starting value is not zero.
 */
#pragma once

// The shared sections of the exchange libraries, byte for byte. Relations start at offset 196
// (Ostrix), so the doubles of every command record sit at 4 mod 8: the whole layout is packed
// to 4.

#include "exchange/ExchangeRecords.h"

#pragma pack(push, 4)

namespace kalvoris::exchange {

constexpr int RelationCapacity = 20;
constexpr int SymbolCapacity = 20;
constexpr int CommandCapacity = 100;
constexpr int CommandQuarter = 25;
constexpr int ActiveTerminalCapacity = 20;
// A name of 15 characters plus its NUL exactly fills the 16-byte symbol and name fields.
constexpr int SymbolChars = 15;

// One order from a system to a relation's key. The five doubles start at offset 32, and the
// 72-byte record keeps them at 4 mod 8 inside the section.
struct OstrixCommandEntry {
    std::int32_t system;
    std::int32_t commandId;
    std::int32_t key;
    char symbol[16];
    std::int32_t type;
    double volume;
    double price;
    double slippage;
    double takeProfit;
    double stopLoss;
};

// Same leading fields as the Ostrix record, without amounts, so type sits at 28 in both.
struct VenlowCommandEntry {
    std::int32_t system;
    std::int32_t commandId;
    std::int32_t key;
    char symbol[16];
    std::int32_t type;
};

// The padding brings subscriberCount to offset 20 by hand, because the byte-sized fields before it
// would otherwise leave it unaligned in the libraries' layout.
template <int S> struct SymbolEntry {
    std::uint8_t used;
    char name[16];
    std::uint8_t padding[3];
    std::int32_t subscriberCount;
    // One int per system, so the entry is 24 + 4·S bytes: 124 for Ostrix and 104 for Venlow.
    std::int32_t subscribed[S];
};

// One relation per key. The symbols and the command ring are stored inline, so a relation's size
// depends on S and on the command record: 9808 bytes for Ostrix and 5388 for Venlow.
template <int S, typename Command> struct RelationEntry {
    std::uint8_t used;
    std::uint8_t padding[3];
    std::int32_t key;
    std::int32_t systems;
    std::int32_t subscriptionsOfSystem[S];
    std::int32_t symbolCount;
    std::int32_t highestSymbol;
    SymbolEntry<S> symbol[SymbolCapacity];
    // The initial image sets both commandHead and commandTail to -1.
    std::int32_t commandHead;
    std::int32_t commandTail;
    Command command[CommandCapacity];
};

// A FIFO queue per system; slot k of system s is records[k][s].
template <int S, int C, typename Record> struct QueueRegion {
    // The initial image sets head and tail to -1 for every system, and sets capacity to C.
    std::int32_t head[S];
    std::int32_t tail[S];
    std::int32_t capacity;
    // Records are interleaved by system, so consecutive slots of one system lie S·sizeof(Record)
    // bytes apart. For an Ostrix quote, that spacing is 25·72 = 1800 bytes.
    Record records[C][S];
};

// A reply list per system, oldest first.
template <int S, int C, typename Record> struct ListRegion {
    // Unlike QueueRegion, there is only a count per system and no head or tail. The initial image
    // leaves the counts at zero.
    std::int32_t count[S];
    std::int32_t capacity;
    Record records[C][S];
};

struct OstrixSection {
    static constexpr int Systems = 25;
    static constexpr int Relations = RelationCapacity;
    static constexpr int PositionCapacity = 100;
    static constexpr int ReplyCapacity = 100;
    static constexpr int ExtendedReplyCapacity = 20;
    static constexpr int QuoteCapacity = 1000;
    // 528 × 4096 bytes. The unused tail fills the struct up to exactly this size.
    static constexpr std::size_t Size = 2162688;
    using Command = OstrixCommandEntry;
    using Relation = RelationEntry<Systems, Command>;

    std::int32_t maxSystems;
    std::int32_t window[Systems];
    std::int32_t activeTerminalCount;
    std::int32_t activeTerminal[ActiveTerminalCapacity];
    std::int32_t relationCount;
    std::int32_t highestRelation;
    Relation relation[Relations];
    QueueRegion<Systems, PositionCapacity, PositionEntry> positions;
    ListRegion<Systems, ReplyCapacity, ReplyEntry> replies;
    ListRegion<Systems, ExtendedReplyCapacity, ExtendedReplyEntry> extendedReplies;
    QueueRegion<Systems, QuoteCapacity, QuoteEntry> quotes;
    // 2162688 − 2160972 = 1716 bytes. 2160972 is where the quotes end: 360972 + 1000·25·72.
    std::uint8_t unused[Size - 2160972];
};

struct VenlowSection {
    static constexpr int Systems = 20;
    static constexpr int Relations = 1;
    static constexpr int ReplyCapacity = 100;
    static constexpr int QuoteCapacity = 1000;
    // 365 × 4096 bytes. The quotes end at 1493728, which leaves 1312 unused bytes.
    static constexpr std::size_t Size = 1495040;
    using Command = VenlowCommandEntry;
    using Relation = RelationEntry<Systems, Command>;

    std::int32_t maxSystems;
    std::int32_t window[Systems];
    std::int32_t relationCount;
    std::int32_t highestRelation;
    Relation relation[Relations];
    ListRegion<Systems, ReplyCapacity, ReplyEntry> replies;
    QueueRegion<Systems, QuoteCapacity, QuoteEntry> quotes;
    // The Venlow section has no active terminals, positions or extended replies, so its regions
    // start earlier. The relation begins at offset 92.
    std::uint8_t unused[Size - 1493728];
};

struct TransCommandEntry {
    std::int32_t system;
    std::int32_t commandId;
    // 256 bytes of transaction text make the record 264 bytes, so the command array stays
    // 4-aligned.
    char transStr[256];
};

struct TerminalEntry {
    std::uint8_t used;
    // The 255-byte path follows the one-byte used flag, which puts systems at offset 256 with no
    // padding.
    char path[255];
    std::int32_t systems;
    // Sized 20 to match GorrickSection::Systems, which does not appear in this type.
    std::int32_t systemFlag[20];
    std::int32_t commandHead;
    std::int32_t commandTail;
    TransCommandEntry command[CommandCapacity];
};

struct GorrickSection {
    static constexpr int Systems = 20;
    static constexpr int Terminals = 20;
    static constexpr int ReplyCapacity = 100;
    // 397 × 4096 bytes. The reply table ends at 1623300 (535300 + 100·20·544), which leaves 2812
    // unused bytes.
    static constexpr std::size_t Size = 1626112;

    std::int32_t maxSystems;
    std::int32_t window[Systems];
    std::int32_t terminalWindow[Terminals];
    std::int32_t usedSystemCount;
    std::int32_t usedSystem[Systems];
    std::int32_t terminalCount;
    std::int32_t highestTerminal;
    TerminalEntry terminal[Terminals];
    std::int32_t replyCount[Systems];
    std::int32_t replyCapacity;
    // Indexed as reply[slot][system], interleaved like the other regions. Each 544-byte row step
    // keeps the orderNumber of every reply at 4 mod 8.
    TransReplyEntry reply[ReplyCapacity][Systems];
    std::uint8_t unused[Size - 1623300];
};

// Command records
static_assert(offsetof(OstrixCommandEntry, symbol) == 12 &&
              offsetof(OstrixCommandEntry, type) == 28 &&
              offsetof(OstrixCommandEntry, volume) == 32 &&
              offsetof(OstrixCommandEntry, price) == 40 &&
              offsetof(OstrixCommandEntry, slippage) == 48 &&
              offsetof(OstrixCommandEntry, takeProfit) == 56 &&
              offsetof(OstrixCommandEntry, stopLoss) == 64 && sizeof(OstrixCommandEntry) == 72);
// The Venlow record has no doubles, so its 32 bytes are all ints and chars.
static_assert(offsetof(VenlowCommandEntry, type) == 28 && sizeof(VenlowCommandEntry) == 32);

// Symbols and relations
static_assert(offsetof(SymbolEntry<25>, name) == 1 &&
              offsetof(SymbolEntry<25>, subscriberCount) == 20 &&
              offsetof(SymbolEntry<25>, subscribed) == 24 && sizeof(SymbolEntry<25>) == 124 &&
              sizeof(SymbolEntry<20>) == 104);
// The offsets follow from 25 systems: subscriptionsOfSystem ends at 12 + 100 = 112. The symbols
// run 20·124 bytes to 2600, and the commands run 100·72 bytes to 9808.
static_assert(offsetof(OstrixSection::Relation, key) == 4 &&
              offsetof(OstrixSection::Relation, systems) == 8 &&
              offsetof(OstrixSection::Relation, subscriptionsOfSystem) == 12 &&
              offsetof(OstrixSection::Relation, symbolCount) == 112 &&
              offsetof(OstrixSection::Relation, highestSymbol) == 116 &&
              offsetof(OstrixSection::Relation, symbol) == 120 &&
              offsetof(OstrixSection::Relation, commandHead) == 2600 &&
              offsetof(OstrixSection::Relation, commandTail) == 2604 &&
              offsetof(OstrixSection::Relation, command) == 2608 &&
              sizeof(OstrixSection::Relation) == 9808);
// With 20 systems, each count ends 20 bytes earlier, at 92, and each symbol is 104 bytes. The
// symbols therefore end at 100 + 2080 = 2180.
static_assert(offsetof(VenlowSection::Relation, symbolCount) == 92 &&
              offsetof(VenlowSection::Relation, highestSymbol) == 96 &&
              offsetof(VenlowSection::Relation, symbol) == 100 &&
              offsetof(VenlowSection::Relation, commandHead) == 2180 &&
              offsetof(VenlowSection::Relation, commandTail) == 2184 &&
              offsetof(VenlowSection::Relation, command) == 2188 &&
              sizeof(VenlowSection::Relation) == 5388);

// Ostrix section
static_assert(offsetof(OstrixSection, window) == 4 &&
              offsetof(OstrixSection, activeTerminalCount) == 104 &&
              offsetof(OstrixSection, activeTerminal) == 108 &&
              offsetof(OstrixSection, relationCount) == 188 &&
              offsetof(OstrixSection, highestRelation) == 192 &&
              offsetof(OstrixSection, relation) == 196);
// The twenty relations end at 196 + 20·9808 = 196356. Head and tail take 100 bytes each, for 25
// systems.
static_assert(offsetof(OstrixSection, positions.head) == 196356 &&
              offsetof(OstrixSection, positions.tail) == 196456 &&
              offsetof(OstrixSection, positions.capacity) == 196556 &&
              offsetof(OstrixSection, positions.records) == 196560);
// The positions end at 196560 + 100·25·32 = 276560.
static_assert(offsetof(OstrixSection, replies.count) == 276560 &&
              offsetof(OstrixSection, replies.capacity) == 276660 &&
              offsetof(OstrixSection, replies.records) == 276664);
// The plain replies end at 276664 + 100·25·24 = 336664.
static_assert(offsetof(OstrixSection, extendedReplies.count) == 336664 &&
              offsetof(OstrixSection, extendedReplies.capacity) == 336764 &&
              offsetof(OstrixSection, extendedReplies.records) == 336768);
// The extended replies end at 336768 + 20·25·48 = 360768.
static_assert(offsetof(OstrixSection, quotes.head) == 360768 &&
              offsetof(OstrixSection, quotes.tail) == 360868 &&
              offsetof(OstrixSection, quotes.capacity) == 360968 &&
              offsetof(OstrixSection, quotes.records) == 360972 &&
              offsetof(OstrixSection, unused) == 2160972 && sizeof(OstrixSection) == 2162688);
// The first command's volume: 196 + 2608 + 32, at 4 mod 8.
static_assert((offsetof(OstrixSection, relation) + offsetof(OstrixSection::Relation, command) +
               offsetof(OstrixCommandEntry, volume)) %
                  8 ==
              4);

// Venlow section
static_assert(offsetof(VenlowSection, window) == 4 &&
              offsetof(VenlowSection, relationCount) == 84 &&
              offsetof(VenlowSection, highestRelation) == 88 &&
              offsetof(VenlowSection, relation) == 92);
// The single relation ends at 92 + 5388. Each count array takes 80 bytes, for 20 systems.
static_assert(offsetof(VenlowSection, replies.count) == 5480 &&
              offsetof(VenlowSection, replies.capacity) == 5560 &&
              offsetof(VenlowSection, replies.records) == 5564);
// The replies end at 5564 + 100·20·24 = 53564.
static_assert(offsetof(VenlowSection, quotes.head) == 53564 &&
              offsetof(VenlowSection, quotes.tail) == 53644 &&
              offsetof(VenlowSection, quotes.capacity) == 53724 &&
              offsetof(VenlowSection, quotes.records) == 53728 &&
              offsetof(VenlowSection, unused) == 1493728 && sizeof(VenlowSection) == 1495040);

// Gorrick section
static_assert(offsetof(TransCommandEntry, transStr) == 8 && sizeof(TransCommandEntry) == 264);
// The commands end at 348 + 100·264 = 26748.
static_assert(offsetof(TerminalEntry, path) == 1 && offsetof(TerminalEntry, systems) == 256 &&
              offsetof(TerminalEntry, systemFlag) == 260 &&
              offsetof(TerminalEntry, commandHead) == 340 &&
              offsetof(TerminalEntry, commandTail) == 344 &&
              offsetof(TerminalEntry, command) == 348 && sizeof(TerminalEntry) == 26748);
// The terminals end at 256 + 20·26748 = 535216. The 80-byte replyCount and the replyCapacity int
// bring reply to 535300.
static_assert(offsetof(GorrickSection, window) == 4 &&
              offsetof(GorrickSection, terminalWindow) == 84 &&
              offsetof(GorrickSection, usedSystemCount) == 164 &&
              offsetof(GorrickSection, usedSystem) == 168 &&
              offsetof(GorrickSection, terminalCount) == 248 &&
              offsetof(GorrickSection, highestTerminal) == 252 &&
              offsetof(GorrickSection, terminal) == 256 &&
              offsetof(GorrickSection, replyCount) == 535216 &&
              offsetof(GorrickSection, replyCapacity) == 535296 &&
              offsetof(GorrickSection, reply) == 535300 &&
              offsetof(GorrickSection, unused) == 1623300 && sizeof(GorrickSection) == 1626112);
// The first reply's order number: 535300 + 16, at 4 mod 8.
static_assert((offsetof(GorrickSection, reply) + offsetof(TransReplyEntry, orderNumber)) % 8 == 4);

// The initial images, written on zeroed memory.
void writeInitialImage(OstrixSection& s);
void writeInitialImage(VenlowSection& s);
void writeInitialImage(GorrickSection& s);

// Shared by the Ostrix and Venlow images. It uses only members both sections have, which Gorrick
// does not. Counts, flags and keys keep their zero values from the zeroed memory.
template <typename Section> void writeRelationsImage(Section& s) {
    s.maxSystems = Section::Systems;
    s.highestRelation = -1;
    for (auto& r : s.relation) {
        r.commandHead = -1;
        r.commandTail = -1;
    }
    // Quote queues exist in both sections, but positions exist only in Ostrix, so positions are
    // set by the Ostrix overload.
    for (int i = 0; i < Section::Systems; ++i) {
        s.quotes.head[i] = -1;
        s.quotes.tail[i] = -1;
    }
    s.quotes.capacity = Section::QuoteCapacity;
    s.replies.capacity = Section::ReplyCapacity;
}

// Adds what only Ostrix has: active-terminal slots set to -1, empty position queues, and the
// extended-reply capacity.
inline void writeInitialImage(OstrixSection& s) {
    writeRelationsImage(s);
    for (auto& t : s.activeTerminal) {
        t = -1;
    }
    for (int i = 0; i < OstrixSection::Systems; ++i) {
        s.positions.head[i] = -1;
        s.positions.tail[i] = -1;
    }
    s.positions.capacity = OstrixSection::PositionCapacity;
    s.extendedReplies.capacity = OstrixSection::ExtendedReplyCapacity;
}

// Venlow has nothing beyond the shared relations, quotes and replies.
inline void writeInitialImage(VenlowSection& s) {
    writeRelationsImage(s);
}

// Every terminal's command indices and the reply capacity are set here. The terminal count, used
// flags and system lists stay zero.
inline void writeInitialImage(GorrickSection& s) {
    s.maxSystems = GorrickSection::Systems;
    s.highestTerminal = -1;
    for (auto& t : s.terminal) {
        t.commandHead = 1;
        t.commandTail = -1;
    }
    s.replyCapacity = GorrickSection::ReplyCapacity;
}

} // namespace kalvoris::exchange

#pragma pack(pop)
