// The command objects the product registers at start-up.
#pragma once

class CommandRegistry;

// The entries the product registers at start-up, in order: 24 objects in 25
// entries (the look-up-table adjustment stands under 33351 and 33199; the
// last five are the orientation operations under their codes 23 to 27).
// Registration stops at the first Add that fails; an object that cannot be
// made is entered as null. Answers the number of entries added.
int RegisterProductCommandObjects(CommandRegistry& registry);
