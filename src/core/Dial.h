#pragma once

#include "core/Action.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrove {

// One chip on the outer ring of a slice.
struct DialOption {
    QString title; // already localized, or a format label shown as it is
    Action action;
    std::optional<QString> symbol; // symbol name; none on the chips of an option enumeration

    // The text form of the action; what saved arrangements call this option.
    QString stableName() const;

    friend bool operator==(const DialOption&, const DialOption&) = default;
};

// One slice of the ring.
struct DialSlice {
    QString title;  // already localized when the dial is built
    QString symbol; // symbol name, e.g. "arrow.left.arrow.right"
    Action action;  // what a drop on the slice itself runs
    QList<DialOption> options;
    std::optional<QString> name; // stable name set by the builder for a few slices

    // `name` when set, else the text form of the action; what saved arrangements call this slice.
    QString stableName() const;

    friend bool operator==(const DialSlice&, const DialSlice&) = default;
};

// What is selected on a dial: a slice, and optionally one of its options.
struct DialSelection {
    int slice = 0;
    std::optional<int> option;

    friend bool operator==(const DialSelection&, const DialSelection&) = default;
};

struct Dial {
    QString caption;         // "Drop", "3 files" or "Quick tools", already localized
    QList<DialSlice> slices; // clockwise from the top
    QString key;             // "quick" or the key text of a FileKind

    // The action of the selected slice, or of its selected option. The selection must have
    // been made from this dial's own shape.
    Action actionAt(const DialSelection& selection) const;

    friend bool operator==(const Dial&, const Dial&) = default;
};

} // namespace kestrove
