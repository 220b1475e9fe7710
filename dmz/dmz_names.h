// dmz_names: field names made unique as a source gives them, in time
// linear in the fields. A name already taken gets "-2", "-3", ... (the
// first of these not taken), so two columns named AGE come in as AGE and
// AGE-2, a third as AGE-3; each name given is remembered, so a later
// column named AGE-2 becomes AGE-2-2.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

class dmz_name_set {
public:
    // The name made unique among those given before; it is taken.
    std::string take(const std::string &name);

private:
    std::unordered_set<std::string> taken_;
    // per name, the suffix number to try next
    std::unordered_map<std::string, int> next_;
};
