/*
 * Ties a checkable button and a document's look together in both directions, without the button
 * keeping the document alive.
 */
#include "widgets/preview/fax_view_switch.h"

#include "widgets/preview/preview_document.h"

#include <QAbstractButton>

void bindFaxViewSwitch(QAbstractButton* button, const std::shared_ptr<PreviewDocument>& document)
{
    button->setCheckable(true);
    // Set before the connections exist, so taking over the present look does not call setLook.
    button->setChecked(document->look() == PreviewDocument::Look::Fax);
    QObject::connect(button, &QAbstractButton::toggled, button,
                     [weak = std::weak_ptr<PreviewDocument>(document)](bool checked) {
                         if (const auto held = weak.lock())
                             held->setLook(checked ? PreviewDocument::Look::Fax : PreviewDocument::Look::Normal);
                     });
    // A button emits toggled only when its state really changes, so the echo of its own switch
    // ends here.
    QObject::connect(document.get(), &PreviewDocument::lookChanged, button,
                     [button](PreviewDocument::Look look) { button->setChecked(look == PreviewDocument::Look::Fax); });
}
