#include "editors/PasswordView.h"

#include "core/Texts.h"
#include "tools/JobRunner.h"
#include "tools/PdfPages.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrove {

bool passwordsValid(bool unlocking, const QString& password, const QString& again)
{
    if (password.isEmpty()) return false;
    if (unlocking) return true;
    return password.normalized(QString::NormalizationForm_D) == again.normalized(QString::NormalizationForm_D);
}

void PasswordHold::wipe()
{
    // Overwritten in place while this is the buffer's only owner; a shared buffer would be
    // copied by the write and the copy overwritten instead of it.
    if (text_.isDetached()) std::fill(text_.data(), text_.data() + text_.size(), QChar());
    text_.clear();
}

EditorWork passwordWork(QStringList urls, bool unlocking, std::shared_ptr<PasswordHold> hold)
{
    return [urls = std::move(urls), unlocking, hold = std::move(hold)](const JobContext& ctx) {
        JobResult result = runEach(urls, [&](const QString& file) {
            return unlocking ? unlockPDF(ctx, file, hold->text()) : lockPDF(ctx, file, hold->text());
        });
        hold->wipe();
        return result;
    };
}

PasswordView::PasswordView(QStringList urls, bool unlocking, EditorHooks hooks, QWidget* parent)
    : QWidget(parent), urls_(std::move(urls)), unlocking_(unlocking), hooks_(std::move(hooks))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 14);
    auto secureField = [this](const QString& placeholder) {
        auto* field = new QLineEdit(this);
        field->setEchoMode(QLineEdit::Password);
        field->setPlaceholderText(placeholder);
        field->setMinimumHeight(30);
        connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
        return field;
    };
    password_ = secureField(localize("Password"));
    column->addWidget(password_);
    if (!unlocking_) {
        again_ = secureField(localize("Password again"));
        column->addWidget(again_);
        note_ = new QLabel(this);
        note_->setWordWrap(true);
        note_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
        column->addWidget(note_);
    }
    column->addSpacing(6);
    buttons_ = new EditorButtons(
        localize("Save a copy"), false, hooks_.close, [this] { save(); }, this);
    column->addWidget(buttons_);
    refresh();
}

void PasswordView::refresh()
{
    const QString again = again_ ? again_->text() : QString();
    // A password the encryption can't take (too long once prepared, or characters it forbids)
    // is refused here, before any job, with the engine's own words.
    const QString refused =
        unlocking_ || password_->text().isEmpty() ? QString() : pdfPasswordProblem(password_->text());
    if (note_) {
        const bool mismatch = !again.isEmpty() && !passwordsValid(false, password_->text(), again);
        note_->setText(!refused.isEmpty() ? refused
                       : mismatch         ? localize("The passwords don't match")
                                          : localize("Keep it somewhere safe. Nobody can recover it for you."));
    }
    buttons_->setSaveEnabled(refused.isEmpty() && passwordsValid(unlocking_, password_->text(), again));
}

void PasswordView::save()
{
    auto hold = std::make_shared<PasswordHold>(password_->text());
    // The fields let go of the typed text now; the window closes next.
    password_->clear();
    if (again_) again_->clear();
    hooks_.save(passwordWork(urls_, unlocking_, std::move(hold)));
}

} // namespace kestrove
