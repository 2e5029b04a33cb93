#ifndef KALVORIS_EXCHANGE_API_H
#define KALVORIS_EXCHANGE_API_H

/* What the C headers of the exchange libraries Ostrix, Venlow and Gorrick share: the export
 * attribute and the records their calls copy. The layouts are shared with programs outside this
 * system: every offset and size is fixed, integers are 32-bit little-endian, reals are IEEE
 * doubles, texts are 8-bit. */

#include <stdint.h>

/* Only what a library marks with this leaves it; the rest of each library is built hidden. */
#define KALVORIS_EXCHANGE_EXPORT __attribute__((visibility("default")))

/* One prototype of an export list entry: X(result, name, (arguments)). */
#define KALVORIS_EXCHANGE_PROTOTYPE(ret, name, args) KALVORIS_EXCHANGE_EXPORT ret name args;

#pragma pack(push, 4)

typedef struct KalvorisQuoteEntry {
    int32_t key;
    char symbol[16];
    uint16_t day, month, year, hour, minute, second;
    uint16_t receiptDay, receiptMonth, receiptYear;
    uint16_t receiptHour, receiptMinute, receiptSecond, receiptMillisecond;
    uint8_t padding1[2];
    double price1; /* offer */
    double price2; /* bid */
    int32_t status;
    uint8_t padding2[4];
} KalvorisQuoteEntry;

typedef struct KalvorisPositionEntry {
    int32_t key;
    char symbol[16];
    uint8_t padding[4];
    double position;
} KalvorisPositionEntry;

typedef struct KalvorisReplyEntry {
    int32_t commandId;
    int32_t key;
    int32_t error;
    uint8_t padding[4];
    double value;
} KalvorisReplyEntry;

typedef struct KalvorisExtendedReplyEntry {
    int32_t commandId;
    int32_t key;
    int32_t error;
    uint8_t padding1[4];
    double value;
    char text[20]; /* 20 raw bytes, not necessarily NUL-terminated */
    uint8_t padding2[4];
} KalvorisExtendedReplyEntry;

typedef struct KalvorisTransReplyEntry {
    int32_t commandId;
    int32_t status;
    int32_t replyCode;
    int32_t result;
    double orderNumber;
    char message[256];
    int32_t extendedErrorCode;
    char errorMessage[260];
} KalvorisTransReplyEntry;

#pragma pack(pop)

#endif
