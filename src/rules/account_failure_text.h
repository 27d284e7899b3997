#pragma once

#include <QString>

// The German text every screen shows when the fax service refuses the account's key, by the code of the
// refusal: 812 inactive account, 813 customer account inactive or locked, 820 invalid key, anything else
// a general authentication failure.
QString accountFailureText(qint64 code);
