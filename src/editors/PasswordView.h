#pragma once

#include "editors/EditorFrame.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;

namespace kestrove {

// Whether the typed passwords may be used: never an empty one; when a password is added, the
// repetition must be the same text (composed and decomposed forms count as the same).
bool passwordsValid(bool unlocking, const QString& password, const QString& again);

// A password held for one job only. The work reads it, and wipes it as soon as every file is
// done, so no copy outlives the job in this program's own memory.
class PasswordHold {
public:
    explicit PasswordHold(QString password) : text_(std::move(password)) {}
    ~PasswordHold() { wipe(); }
    PasswordHold(const PasswordHold&) = delete;
    PasswordHold& operator=(const PasswordHold&) = delete;

    const QString& text() const { return text_; }
    bool isEmpty() const { return text_.isEmpty(); }
    void wipe();

private:
    QString text_;
};

// The save work of the password sheet: each file locked or unlocked with the password, one
// after the other, in the sheet's one mode. The hold is wiped when the work has run.
EditorWork passwordWork(QStringList urls, bool unlocking, std::shared_ptr<PasswordHold> hold);

// Adds a password to the dropped PDFs, or takes it off when the first one is locked.
class PasswordView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 380;

    PasswordView(QStringList urls, bool unlocking, EditorHooks hooks, QWidget* parent = nullptr);

    bool unlocking() const { return unlocking_; }
    QLineEdit* passwordField() const { return password_; }
    // Null when removing a password.
    QLineEdit* againField() const { return again_; }
    QLabel* note() const { return note_; }
    EditorButtons* buttons() const { return buttons_; }

    void save();

private:
    void refresh();

    const QStringList urls_;
    const bool unlocking_;
    const EditorHooks hooks_;
    QLineEdit* password_;
    QLineEdit* again_ = nullptr;
    QLabel* note_ = nullptr;
    EditorButtons* buttons_;
};

} // namespace kestrove
