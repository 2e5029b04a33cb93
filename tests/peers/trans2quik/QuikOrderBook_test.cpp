/*
 * Checks the order book that plays the terminal's transaction side. Execute parses a transaction
 * text, answers with a result, reply code, transaction id and order number, and records or updates
 * orders according to a QuikTransactionBehaviour. That behaviour is read from key=value text and
 * sets the fill mode, refusal, kill confirmation and which transactions are held. Revision stays 0
 * while no transaction changes the book.
 */
#include "peers/trans2quik/QuikOrderBook.h"

#include "peers/trans2quik/Trans2QuikEntryPoints.h"

#include <gtest/gtest.h>

using namespace kalvoris;
using namespace kalvoris::quikpeer;

namespace {

// Returns a pointer into a static string, so it stays valid only until the next call overwrites
// it. Every text carries TRANS_ID=7, SECCODE=SBER and PRICE=100.55, which the assertions below
// expect back.
const char* newOrder(const char* operation, int quantity) {
    static std::string text;
    text = std::string("ACCOUNT=L01; CLIENT_CODE=C1; TYPE=L; TRANS_ID=7; CLASSCODE=TQBR; "
                       "SECCODE=SBER; ACTION=NEW_ORDER; OPERATION=") +
           operation + "; PRICE=100.55; QUANTITY=" + std::to_string(quantity) + ";";
    return text.c_str();
}

// ORDER_KEY is written as the whole part of the order number, since the cast to long long drops
// any fraction.
std::string kill(double number) {
    return "CLASSCODE=TQBR; SECCODE=SBER; TRANS_ID=8; ACTION=KILL_ORDER; ORDER_KEY=" +
           std::to_string(static_cast<long long>(number)) + ";";
}

} // namespace

// Each fill mode against a new buy order: full leaves balance 0 and FILLED, none leaves the whole
// quantity ACTIVE, and partial leaves 3 of 5 but 1 of 1.
TEST(QuikOrderBook, NewOrderFillsAsTold) {
    struct Case {
        const char* fill;
        int quantity;
        std::int64_t balance;
        const char* status;
    } cases[] = {
        {"full", 5, 0, "FILLED"},
        {"partial", 5, 3, "ACTIVE"},
        {"none", 5, 5, "ACTIVE"},
        {"partial", 1, 1, "ACTIVE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        // A new book for each case, so Orders()[0] is always the order this case just sent.
        QuikOrderBook book;
        QuikTransactionBehaviour how;
        how.fill = c.fill;
        const QuikTransactionAnswer a = book.Execute(newOrder("B", c.quantity), how);
        EXPECT_EQ(a.result, Success);
        EXPECT_EQ(a.replyCode, QuikReplyExecuted);
        EXPECT_EQ(a.transId, 7u);
        ASSERT_EQ(book.Orders().size(), 1u);
        const QuikOrder o = book.Orders()[0];
        EXPECT_EQ(o.number, a.orderNumber);
        EXPECT_EQ(o.quantity, c.quantity);
        EXPECT_EQ(o.balance, c.balance);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.secCode, "SBER");
        EXPECT_EQ(o.buySell, "B");
        EXPECT_DOUBLE_EQ(o.price, 100.55);
    }
}

// A partial fill of 4 leaves balance 2, and the kill keeps that 2 while marking the order KILLED.
// With confirmKill off, the kill is still answered as executed, but the second order stays ACTIVE.
TEST(QuikOrderBook, KillKeepsTheFilledPartOrStaysActiveWhenNeverConfirmed) {
    QuikOrderBook book;
    QuikTransactionBehaviour how;
    how.fill = "partial";
    const double first = book.Execute(newOrder("S", 4), how).orderNumber;
    const double second = book.Execute(newOrder("S", 4), how).orderNumber;
    EXPECT_NE(first, second);

    QuikTransactionAnswer a = book.Execute(kill(first), how);
    EXPECT_EQ(a.replyCode, QuikReplyExecuted);
    EXPECT_EQ(a.orderNumber, first);
    EXPECT_EQ(book.Orders()[0].status, "KILLED");
    EXPECT_EQ(book.Orders()[0].balance, 2);

    how.confirmKill = false;
    a = book.Execute(kill(second), how);
    EXPECT_EQ(a.replyCode, QuikReplyExecuted);
    EXPECT_EQ(book.Orders()[1].status, "ACTIVE");

    // A killed or unknown order cannot be cancelled again.
    EXPECT_EQ(book.Execute(kill(first), how).replyCode, QuikReplyRefused);
    EXPECT_EQ(book.Execute(kill(424242), how).replyCode, QuikReplyRefused);
}

// A refusal is still a syntactic Success and carries a non-empty message. The bad texts include a
// missing field, a non-numeric id, an unknown operation, an overflowing price, a zero or
// fractional quantity, an empty key, an unknown action and a stray token. Each must give
// WrongSyntax, and none of them may add an order or raise Revision.
TEST(QuikOrderBook, RefusalsAndBadTextsAddNoOrder) {
    QuikOrderBook book;
    QuikTransactionBehaviour reject;
    reject.reject = true;
    QuikTransactionAnswer a = book.Execute(newOrder("B", 1), reject);
    EXPECT_EQ(a.result, Success);
    EXPECT_EQ(a.replyCode, QuikReplyRefused);
    EXPECT_FALSE(a.message.empty());

    const char* bad[] = {
        "",
        "ACTION=NEW_ORDER; TRANS_ID=1",
        "TRANS_ID=x; ACTION=NEW_ORDER",
        "TRANS_ID=1; ACTION=NEW_ORDER; CLASSCODE=A; SECCODE=B; OPERATION=X; PRICE=1; QUANTITY=1",
        "TRANS_ID=1; ACTION=NEW_ORDER; CLASSCODE=A; SECCODE=B; OPERATION=B; PRICE=1e999; "
        "QUANTITY=1",
        "TRANS_ID=1; ACTION=NEW_ORDER; CLASSCODE=A; SECCODE=B; OPERATION=B; PRICE=1; QUANTITY=0",
        "TRANS_ID=1; ACTION=NEW_ORDER; CLASSCODE=A; SECCODE=B; OPERATION=B; PRICE=1; QUANTITY=1.5",
        "TRANS_ID=1; ACTION=KILL_ORDER; SECCODE=B; ORDER_KEY=",
        "TRANS_ID=1; ACTION=MOVE_ORDERS",
        "TRANS_ID=1; garbage",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // The {} argument uses the default behaviour, so any failure here comes from the text
        // alone.
        EXPECT_EQ(book.Execute(text, {}).result, WrongSyntax);
    }
    EXPECT_TRUE(book.Orders().empty());
    EXPECT_EQ(book.Revision(), 0u);
}

// Spaces around '=' are allowed, and the stray "x" line is ignored. Empty text gives the defaults:
// no refusal, answers on, full fills, kills confirmed, and nothing held.
TEST(QuikOrderBook, BehaviourFromText) {
    const QuikTransactionBehaviour how =
        QuikTransactionBehaviour::FromText("reject=1\nanswer = 0\nfill=none\nconfirmkill=0\nx\n");
    EXPECT_TRUE(how.reject);
    EXPECT_FALSE(how.answer);
    EXPECT_EQ(how.fill, "none");
    EXPECT_FALSE(how.confirmKill);
    const QuikTransactionBehaviour plain = QuikTransactionBehaviour::FromText("");
    EXPECT_FALSE(plain.reject);
    EXPECT_TRUE(plain.answer);
    EXPECT_EQ(plain.fill, "full");
    EXPECT_TRUE(plain.confirmKill);
    EXPECT_FALSE(plain.Holds("TRANS_ID=1;"));
}

// With freezefrom=5, TRANS_ID 5 and 12 are held but 4 is not. A text with no TRANS_ID, or a
// non-numeric freezefrom value, holds nothing, while freeze=1 holds everything.
TEST(QuikOrderBook, FreezeFromHoldsTheLaterTransactions) {
    const QuikTransactionBehaviour how = QuikTransactionBehaviour::FromText("freezefrom=5\n");
    EXPECT_FALSE(how.Holds("ACTION=NEW_ORDER; TRANS_ID=4; QUANTITY=1;"));
    EXPECT_TRUE(how.Holds("ACTION=NEW_ORDER; TRANS_ID=5; QUANTITY=1;"));
    EXPECT_TRUE(how.Holds("TRANS_ID=12; ACTION=KILL_ORDER;"));
    EXPECT_FALSE(how.Holds("ACTION=NEW_ORDER; QUANTITY=1;"));
    EXPECT_FALSE(QuikTransactionBehaviour::FromText("freezefrom=x\n").Holds("TRANS_ID=7;"));
    EXPECT_TRUE(QuikTransactionBehaviour::FromText("freeze=1\n").Holds("TRANS_ID=1;"));
    // Held by the order of arrival, whatever the number.
    const QuikTransactionBehaviour after = QuikTransactionBehaviour::FromText("freezeafter=3\n");
    // With freezeafter=3, the third arrival passes and the fourth is held, and -1 holds none even
    // at arrival 9.
    EXPECT_FALSE(after.Holds("TRANS_ID=9;", 3));
    EXPECT_TRUE(after.Holds("TRANS_ID=2;", 4));
    EXPECT_FALSE(QuikTransactionBehaviour::FromText("freezeafter=-1\n").Holds("TRANS_ID=1;", 9));
    EXPECT_TRUE(QuikTransactionBehaviour::FromText("holdrows=1\n").holdRows);
    EXPECT_FALSE(QuikTransactionBehaviour::FromText("").holdRows);
}
