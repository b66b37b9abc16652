#pragma once
// The self-test group of the customer register, 34 cases: comparing
// customers, reading customer lists and the lines they refuse, lookups by
// name, shortcut and uuid, and adding, updating and removing customers under
// the rule that names and shortcuts are unique across both, whatever the case.
namespace sarnik {

// Reading the valid list or a lookup outside a check that throws leaves the
// group; a lookup that finds nothing where a removal needs a customer fails a
// precondition (fatal).
void post_test_customers();

}  // namespace sarnik
