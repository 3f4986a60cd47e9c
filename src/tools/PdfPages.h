#pragma once

#include "tools/JobContext.h"

#include <QList>
#include <QString>

namespace kestrove {

// Every page as a PDF of its own, "Page 1.pdf", "Page 2.pdf" and so on, in a folder named after
// the PDF with " split".
QString splitPDF(const JobContext& ctx, const QString& path);

// The given pages (from 0), in the given order, as one PDF (" pages"); indices past the end are
// skipped.
QString extractPages(const JobContext& ctx, const QString& path, const QList<int>& pages);

// Why a password can't lock a PDF, for the password sheet and lockPDF alike: "This password
// has characters that can't be used", "The password can't be empty" (also once prepared) or
// "This password is too long" (over 127 bytes once prepared); empty when it can.
QString pdfPasswordProblem(const QString& password);

// A copy that opens only with the password (" locked"). The password is used for this call only.
// Throws pdfPasswordProblem's text for a password that can't lock.
QString lockPDF(const JobContext& ctx, const QString& path, const QString& password);

// A copy without the password (" unlocked"). Throws "Wrong password" when it doesn't open the
// PDF, and "The result couldn't be saved" when the copy doesn't open freely afterwards.
QString unlockPDF(const JobContext& ctx, const QString& path, const QString& password);

} // namespace kestrove
