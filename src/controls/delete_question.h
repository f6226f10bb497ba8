#pragma once

namespace db {
class Dataset;
}

// Asks "Delete record?" about the current record of a dataset. True only
// when the user agrees and that record is still the current one: while the
// question is open, others may delete it, and the record that then became
// current is not the one asked about.
bool askToDeleteCurrent(const db::Dataset &dataset);
