#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kalvoris {

// A value operation that has no result: a text that is no number, division by zero, a
// conversion of Null. The interpreter turns it into its "syntax error".
class VariantError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The script's value: Empty until assigned, Null, Integer (32-bit), Real, Boolean, Byte (a
// character constant) or text. Arithmetic and comparisons follow the class library's variant
// rules that scripts rely on:
//  - Integer with Integer stays Integer for +, -, * and the quotient, and becomes Real when the
//    result would overflow; a Real operand makes the result Real;
//  - Empty acts as 0, or as "" beside a text; a Byte acts as an Integer; True is -1, False 0;
//  - "+" of two texts joins them; beside a number a text is read as a number;
//  - arithmetic with Null gives Null; == and != compare Null by kind, the other relations take
//    Null as smaller than any other value.
class Variant {
public:
    enum class Kind : std::uint8_t { Empty, Null, Integer, Real, Boolean, Byte, Text };

    // Longest text a value may hold; a join beyond it fails instead of eating the memory.
    static constexpr std::size_t MaxTextLength = 1u << 20;

    // Values other than texts are copied as their eight bytes: the interpreter copies values
    // on every variable read.
    Variant() noexcept : kind_(Kind::Empty), bits_(0) {}
    Variant(const Variant& other) : kind_(other.kind_), bits_(other.bits_) {
        if (other.kind_ == Kind::Text) {
            kind_ = Kind::Empty;
            text_ = new std::string(*other.text_);
            kind_ = Kind::Text;
        }
    }
    Variant(Variant&& other) noexcept : kind_(other.kind_), bits_(other.bits_) {
        other.kind_ = Kind::Empty;
    }
    Variant& operator=(const Variant& other) {
        if (kind_ != Kind::Text && other.kind_ != Kind::Text) {
            kind_ = other.kind_;
            bits_ = other.bits_;
            return *this;
        }
        return assignText(other);
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            release();
            kind_ = other.kind_;
            bits_ = other.bits_;
            other.kind_ = Kind::Empty;
        }
        return *this;
    }
    ~Variant() { release(); }

    static Variant null() { return Variant(Kind::Null); }
    static Variant fromInteger(std::int32_t value) {
        Variant v(Kind::Integer);
        v.bits_ = static_cast<std::uint32_t>(value);
        return v;
    }
    static Variant fromReal(double value) {
        Variant v(Kind::Real);
        v.d_ = value;
        return v;
    }
    static Variant fromBoolean(bool value) {
        Variant v(Kind::Boolean);
        v.bits_ = value ? 1 : 0;
        return v;
    }
    static Variant fromByte(std::uint8_t value);
    static Variant fromText(std::string_view text);
    // An Integer when the exact result fits in 32 bits, else a Real.
    static Variant fromWide(std::int64_t value) {
        if (value < INT32_MIN || value > INT32_MAX)
            return fromReal(static_cast<double>(value));
        return fromInteger(static_cast<std::int32_t>(value));
    }

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::Empty; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isText() const { return kind_ == Kind::Text; }
    bool isNumber() const;

    // Raw access; valid only for the matching kind.
    std::int32_t integerValue() const { return i_; }
    double realValue() const { return d_; }
    bool booleanValue() const { return b_; }
    const std::string& textValue() const { return *text_; }

    // Casts; each throws VariantError when the value has no such form.
    std::int32_t toInteger() const; // Reals round half to even
    double toReal() const;
    bool toBoolean() const; // numbers: not 0; texts: "true"/"false" or a number
    std::string toText() const;

    void clear() noexcept { release(); }
    // Exchanges the two values as they are: nothing is copied or freed.
    void swap(Variant& other) noexcept {
        std::swap(kind_, other.kind_);
        std::swap(bits_, other.bits_);
    }

    // In-place writes for the interpreter's arithmetic, without building a temporary value.
    // One eight-byte write each: a later eight-byte copy of the value then reads it back from
    // the store at once.
    void setInteger(std::int32_t value) {
        release();
        kind_ = Kind::Integer;
        bits_ = static_cast<std::uint32_t>(value);
    }
    void setReal(double value) {
        release();
        kind_ = Kind::Real;
        d_ = value;
    }
    void setBoolean(bool value) {
        release();
        kind_ = Kind::Boolean;
        bits_ = value ? 1 : 0;
    }
    // As fromWide: an Integer when the value fits in 32 bits, else a Real.
    void setWide(std::int64_t value) {
        if (value < INT32_MIN || value > INT32_MAX)
            setReal(static_cast<double>(value));
        else
            setInteger(static_cast<std::int32_t>(value));
    }

    // Arithmetic. Each throws VariantError when it has no result.
    static Variant add(const Variant& a, const Variant& b);
    static Variant subtract(const Variant& a, const Variant& b);
    static Variant multiply(const Variant& a, const Variant& b);
    static Variant divide(const Variant& a, const Variant& b);    // "/": always Real
    static Variant quotient(const Variant& a, const Variant& b);  // integer division
    static Variant remainder(const Variant& a, const Variant& b); // a - (a div b) * b
    static Variant negate(const Variant& a);

    // The six relations; Null rules as above.
    static bool equal(const Variant& a, const Variant& b);
    static bool less(const Variant& a, const Variant& b);

    // A real as text: up to 15 significant digits, '.' as separator.
    static std::string realToText(double value);
    // A number in text: Integer when it is a whole number that fits, else Real.
    static bool parseNumber(std::string_view text, Variant& out);

private:
    explicit Variant(Kind kind) noexcept : kind_(kind), bits_(0) {}
    Variant& assignText(const Variant& other);
    void release() noexcept {
        if (kind_ == Kind::Text)
            delete text_;
        kind_ = Kind::Empty;
    }
    // A numeric operand: Integer or Real; texts are read as numbers, Empty is 0.
    Variant numeric() const;

    Kind kind_;
    union {
        std::int32_t i_;
        double d_;
        bool b_;
        std::uint8_t byte_;
        std::string* text_;
        std::uint64_t bits_;
    };
};

} // namespace kalvoris
