/*
 * Offers the file's current name for editing and hands the new one to the shell as a rename job.
 * `canRename` gates both the button and `rename()`, while the stricter name rules are checked in
 * the job itself.
 */
#include "editors/RenameView.h"

#include "core/Texts.h"
#include "editors/Rename.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kestrove {

RenameView::RenameView(QString url, EditorHooks hooks, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), hooks_(std::move(hooks))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 18);
    // The whole current name, extension included: what the field holds is the new name.
    field_ = new QLineEdit(QFileInfo(url_).fileName(), this);
    field_->setPlaceholderText(localize("Name"));
    field_->setMinimumHeight(30);
    column->addWidget(field_);
    buttons_ = new EditorButtons(
        localize("Rename"), false, hooks_.close, [this] { rename(); }, this);
    column->addWidget(buttons_);
    connect(field_, &QLineEdit::textChanged, this, [this] { buttons_->setSaveEnabled(canRename()); });
    field_->selectAll();
}

bool RenameView::canRename() const
{
    const QString name = field_->text();
    // Blankness is judged on the cleaned name, the difference on the typed one. "a.txt " therefore
    // passes for "a.txt", and the job then records no move.
    return !cleanedName(name).isEmpty() && name != QFileInfo(url_).fileName();
}

void RenameView::rename()
{
    if (!canRename()) return;
    hooks_.save([url = url_, name = field_->text()](const JobContext& ctx) { return renameFiles(ctx, {url}, name); });
}

} // namespace kestrove
