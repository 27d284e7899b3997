#pragma once

#include <memory>

class PreviewDocument;
class QAbstractButton;

// Makes `button` (shown as "Faxansicht") the switch of the fax view for the previews of `document`: checkable, checked
// while they show the fax view, switching it when toggled, and following a switch made in another preview of the
// document.
void bindFaxViewSwitch(QAbstractButton* button, const std::shared_ptr<PreviewDocument>& document);
