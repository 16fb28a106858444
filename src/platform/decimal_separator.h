#pragma once
// The decimal separator of the user's locale, as a grid cell carries it.

namespace fragtally::platform {

// QLocale's separator when it is one Latin-1 character; "." otherwise, since
// grid cells hold one byte per character.
char UserDecimalSeparator();

}  // namespace fragtally::platform
