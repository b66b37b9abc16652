// Book folders and their owners: creation and its undoing, folder numbers,
// removal, the locks within one process and against a second one.
#include <gtest/gtest.h>

#include <chrono>

#include "foundation/fault_injection.hpp"
#include "foundation/file_system.hpp"
#include "foundation/os_error.hpp"
#include "kolvaro_engine/book_owner.hpp"
#include "kolvaro_engine/user_files.hpp"
#include "kolvaro_engine/helper_process.hpp"
#include "support/captured_log.hpp"
#include "support/temp_folder.hpp"

namespace sarnik {
namespace {

using testing::Helper_process;
using testing::read_bytes;
using testing::Temp_folder;
using testing::write_bytes;

// Gives the message of a std::exception, or "(no error)" when the action finishes. What the action
// creates ends inside the call, so a book folder created there without being kept is already
// undone when the text comes back.
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The message names what is locked, the book folder or index.csv, and not the lock file beside it
// such as ~1.lock.
std::string lock_text(const std::filesystem::path& target) {
  return "Låsning af \"" + target.string() + "\" mislykkedes";
}

// A data folder of its own for each test or case, so numbering starts at 1 and no lock or index is
// shared between them.
struct Data_folder {
  Temp_folder folder;
  // Must stay below folder: members are initialised in the order they are declared, and this one
  // takes folder.path(). They end in reverse order, so the temporary folder outlives its user.
  Kolvaro_user_files files{folder.path(), "Kolvaro version 1.0.22\n", "v"};

  // Keeps each book at once, because the temporary owner would otherwise remove it at the end of
  // the statement. In an empty data folder the books get 1, 2, 3 in the order given.
  void add_books(std::initializer_list<const char*> names) {
    for (const char* name : names) files.create_book_folder(name).mark_existing();
  }
  // Reads under the index lock, so it also shows that no earlier step left that lock held. The
  // test that holds a Book_index_lock calls read_index instead.
  std::vector<Book_index_entry> index() const { return files.read_index_locked(); }
};

TEST(BookOwner, NewBookIsRemovedUnlessKept) {
  Data_folder data;
  {
    Book_owner owner = data.files.create_book_folder("Ny");
    EXPECT_FALSE(owner.is_existing());
    EXPECT_TRUE(owner.holds_lock());
    EXPECT_EQ(owner.get_folder(), data.folder / "1");
    EXPECT_EQ(owner.metadata_file_path(), data.folder / "1" / "stamdata.csv");
    EXPECT_EQ(owner.lineage_file_path(), data.folder / "1" / "slægtslinje.csv");
    EXPECT_TRUE(std::filesystem::exists(data.folder / "~1.lock"));
    write_bytes(data.folder / "1" / "stamdata.csv", "half a book");
    // A file and a subfolder are put in, so the undoing has to remove a folder that is not empty.
    std::filesystem::create_directory(data.folder / "1" / "bilag");
    // create_book_folder lists the book at once, before it is kept, unlike reserve_book_folder.
    // Undoing it must therefore take back the index entry too.
    EXPECT_EQ(data.index(), (std::vector<Book_index_entry>{{1, "Ny"}}));
  }
  // Compares the full set of names, so a leftover lock file would fail here as well as a leftover
  // folder.
  EXPECT_EQ(data.folder.names(), (std::set<std::string>{"index.csv", "index.csv.checksum"}));
  EXPECT_TRUE(data.index().empty());

  {
    Book_owner owner = data.files.create_book_folder("Ny");
    owner.mark_existing();
  }
  EXPECT_EQ(data.folder.names(), (std::set<std::string>{"1", "index.csv", "index.csv.checksum"}));
  EXPECT_EQ(data.index(), (std::vector<Book_index_entry>{{1, "Ny"}}));
}

// A reserved folder is listed only once its book is whole, so a process that
// dies while writing it leaves no index entry for a half-made book.
TEST(BookOwner, AReservedFolderIsListedWhenMarkedExisting) {
  Data_folder data;
  data.add_books({"Gammel"});
  {
    // Takes number 2 by making the folder, while the index still lists the first book alone.
    Book_owner owner = data.files.reserve_book_folder("Ny");
    EXPECT_EQ(owner.get_folder(), data.folder / "2");
    EXPECT_TRUE(std::filesystem::is_directory(data.folder / "2"));
    EXPECT_EQ(data.index(), (std::vector<Book_index_entry>{{1, "Gammel"}}));
    EXPECT_EQ(error_of([&] { (void)data.files.reserve_book_folder("Gammel"); }),
              "Et regnskab med navn\n\"Gammel\"\n findes allerede");
    write_bytes(data.folder / "2" / "stamdata.csv", "half a book");
  }
  // Ended unfinished: the folder goes, the index never knew it.
  EXPECT_FALSE(std::filesystem::exists(data.folder / "2"));
  EXPECT_EQ(data.index(), (std::vector<Book_index_entry>{{1, "Gammel"}}));

  {
    Book_owner owner = data.files.reserve_book_folder("Ny");
    // Another creation took the name meanwhile: marking fails, nothing listed.
    Book_owner other = data.files.create_book_folder("Ny");
    // The other book gets number 3: folder 2 has no index entry yet, but it exists on disk and so
    // counts as taken.
    other.mark_existing();
    // The name was free when the folder was reserved, so marking has to check it again before it
    // lists the book.
    EXPECT_EQ(error_of([&] { owner.mark_existing(); }), "Et regnskab med navn\n\"Ny\"\n findes allerede");
    // After the failed marking the owner still counts as new, which is why its end removes folder
    // 2, as checked below.
    EXPECT_FALSE(owner.is_existing());
  }
  EXPECT_EQ(data.index(), (std::vector<Book_index_entry>{{1, "Gammel"}, {3, "Ny"}}));
  EXPECT_FALSE(std::filesystem::exists(data.folder / "2"));

  {
    Book_owner owner = data.files.reserve_book_folder("Tredje");
    owner.mark_existing();
    EXPECT_TRUE(owner.is_existing());
  }
  // Number 2 was free again after the failed book, and its entry comes between 1 and 3 although it
  // was added last.
  EXPECT_EQ(data.index(), (std::vector<Book_index_entry>{{1, "Gammel"}, {2, "Tredje"}, {3, "Ny"}}));
  EXPECT_TRUE(std::filesystem::is_directory(data.folder / "2"));
}

TEST(BookOwner, MovedOwners) {
  Data_folder data;
  Book_owner first = data.files.create_book_folder("Første");
  // The move hands over the lock and the duty to undo the book. The source is left with an empty
  // name and no lock.
  Book_owner moved(std::move(first));
  EXPECT_EQ(first.get_name(), "");
  EXPECT_FALSE(first.holds_lock());
  { Book_owner gone(std::move(moved)); gone.mark_existing(); }  // the moved-from ones end with nothing to do
  // Checked after gone has ended: the book was kept and its lock file is gone. The moved-from
  // first and moved live on until the test ends.
  EXPECT_EQ(data.index(), (std::vector<Book_index_entry>{{1, "Første"}}));
  EXPECT_FALSE(std::filesystem::exists(data.folder / "~1.lock"));

  // Assigning over an unkept new owner ends it first.
  Book_owner target = data.files.create_book_folder("Anden");
  // The right side is built first, while target still owns folder 2. It needs the lock on the
  // first book, which is free because gone has ended. The assignment then undoes the unkept second
  // book, both folder and entry.
  target = Book_owner(data.files, "Første");
  EXPECT_EQ(target.get_name(), "Første");
  EXPECT_EQ(data.index(), (std::vector<Book_index_entry>{{1, "Første"}}));
  EXPECT_FALSE(std::filesystem::exists(data.folder / "2"));
}

TEST(BookOwner, FolderNumbers) {
  struct Case {
    const char* name;
    std::vector<Book_index_entry> index;
    std::vector<std::string> folders_without_entry;
    std::string expected;
  };
  // A number is free when neither the index nor the disk has it. With 1, 2 and 4 indexed and a
  // stray folder 3, the search passes 3 and 4 and takes 5.
  const Case cases[] = {
      {"empty index", {}, {}, "1"},
      {"1, 2 and 4 in use", {{1, "A"}, {2, "B"}, {4, "D"}}, {}, "3"},
      {"a removed book's number is used again", {{1, "A"}, {3, "C"}}, {}, "2"},
      {"a folder left by a cut-short creation is skipped", {{1, "A"}, {2, "B"}, {4, "D"}}, {"3"}, "5"},
      {"a file of that name is skipped", {}, {"1"}, "2"},
  };
  for (const Case& c : cases) {
    Data_folder data;
    // The folders of the indexed books are made by hand, since write_index is given entries and no
    // owners. Index and disk thus agree before the strays are added.
    for (const auto& entry : c.index) std::filesystem::create_directory(data.folder / entry.folder_name());
    data.files.write_index(c.index);
    for (const auto& name : c.folders_without_entry) {
      // The case's name decides the set-up: with "file" in it the stray is a plain file, otherwise
      // a folder with a file inside. Rewording a name can therefore change what is tested.
      if (std::string(c.name).find("file") != std::string::npos) {
        write_bytes(data.folder / name, "x");
      } else {
        std::filesystem::create_directory(data.folder / name);
        write_bytes(data.folder / name / "kontoplan.csv", "somebody else's");
      }
    }
    Book_owner owner = data.files.create_book_folder("Ny");
    owner.mark_existing();
    EXPECT_EQ(owner.get_folder(), data.folder / c.expected) << c.name;
    // An empty folder shows that the new book did not take over one that was already there.
    EXPECT_TRUE(std::filesystem::is_empty(owner.get_folder())) << c.name;
    for (const auto& name : c.folders_without_entry) {
      const auto path = data.folder / name;
      // The stray content must be unchanged, whether it lies in a plain file or inside a folder.
      EXPECT_EQ(read_bytes(std::filesystem::is_directory(path) ? path / "kontoplan.csv" : path),
                std::filesystem::is_directory(path) ? "somebody else's" : "x")
          << c.name;
    }
  }

  // Removing folder 2 of 1, 2, 3 makes 2 the next.
  Data_folder data;
  data.add_books({"A", "B", "C"});
  data.files.delete_book("B");
  // The owner is a temporary and is not kept, so the folder is looked up before the end of the
  // statement undoes it.
  EXPECT_EQ(data.files.create_book_folder("D").get_folder(), data.folder / "2");
}

TEST(BookOwner, CreationRefusals) {
  Data_folder data;
  data.add_books({"Bager"});
  const auto before = read_bytes(data.folder / "index.csv");
  EXPECT_EQ(error_of([&] { data.files.create_book_folder("Bager"); }),
            "Et regnskab med navn\n\"Bager\"\n findes allerede");
  // Blanks around the name do not make it a new one: it is compared in its stored form.
  EXPECT_EQ(error_of([&] { data.files.create_book_folder(" Bager\t"); }),
            "Et regnskab med navn\n\"Bager\"\n findes allerede");
  {
    // An empty name is refused before the index lock is even tried.
    const auto held = data.files.lock_index();
    // With the index lock held, the message tells which check comes first. Had the lock been tried
    // before the name, the lock's text would appear here.
    EXPECT_EQ(error_of([&] { data.files.create_book_folder(""); }), "Regnskabets navn må ikke være tomt");
    EXPECT_EQ(error_of([&] { data.files.create_book_folder(" \t"); }), "Regnskabets navn må ikke være tomt");
  }
  EXPECT_EQ(read_bytes(data.folder / "index.csv"), before);
  EXPECT_EQ(data.folder.names(), (std::set<std::string>{"1", "index.csv", "index.csv.checksum"}));

  // A different case is a different name.
  Book_owner other = data.files.create_book_folder("bager");
  // Gets 2, so the refused attempts above used up no number.
  EXPECT_EQ(other.get_folder(), data.folder / "2");
}

// A creation whose index write fails leaves no folder and no entry behind.
TEST(BookOwner, FailedCreationLeavesNothing) {
  // Each round fails the first call of one step in writing the index: opening, writing, syncing or
  // renaming. The outcome must be the same at whichever step it stops.
  for (const auto op : {File_operation::open, File_operation::write, File_operation::sync, File_operation::rename}) {
    Data_folder data;
    data.add_books({"A"});
    const auto before = read_bytes(data.folder / "index.csv");
    Fault_injecting_file_system layer;
    layer.fail_call(op, 1);
    std::string error;
    {
      // In force for this block alone, so the set-up before it and the checks after it do not meet
      // the failure.
      Scoped_file_system in_force(layer);
      error = error_of([&] { data.files.create_book_folder("B"); });
    }
    // Proves that the failure was really met. Without this a step that is not called at all would
    // go unnoticed.
    EXPECT_TRUE(layer.failed()) << operation_name(op);
    EXPECT_TRUE(error.starts_with("Fejl under skrivning af indexfil")) << operation_name(op) << ": " << error;
    EXPECT_EQ(read_bytes(data.folder / "index.csv"), before) << operation_name(op);
    EXPECT_EQ(data.folder.names(), (std::set<std::string>{"1", "index.csv", "index.csv.checksum"}))
        << operation_name(op);
    // The next creation takes the number the failed one would have had.
    EXPECT_EQ(data.files.create_book_folder("B").get_folder(), data.folder / "2") << operation_name(op);
  }
  // A folder number that cannot be looked at (a failing disk, no access) is
  // no number taken: the search ends there, told in Danish, and the index's
  // lock is let go.
  for (const std::errc failure : {std::errc::io_error, std::errc::permission_denied}) {
    Data_folder data;
    data.add_books({"A"});
    Fault_injecting_file_system layer;
    // Narrows the counting to folder 2, the first number not in the index. Looks at other paths
    // then do not use up the one call that is set to fail.
    layer.count_only_below(data.folder / "2");
    layer.fail_call(File_operation::status, 1, failure);
    std::string error = "(no error)";
    {
      Scoped_file_system in_force(layer);
      try {
        data.files.create_book_folder("B");
      } catch (const std::exception& e) {
        // Takes the text meant for the user, not what() as error_of does, because the Danish
        // reason is what is checked.
        error = user_error_text(e);
      }
    }
    const std::string reason = danish_reason(std::make_error_code(failure));
    EXPECT_TRUE(layer.failed()) << reason;
    // The message names folder 2, so the search stopped there. Counting the failed look as taken
    // would have moved it on to 3.
    EXPECT_EQ(error, "Fejl ved \"" + (data.folder / "2").string() + "\":\n" + reason);
    EXPECT_EQ(data.folder.names(), (std::set<std::string>{"1", "index.csv", "index.csv.checksum"})) << reason;
    EXPECT_EQ(error_of([&] { data.files.lock_index(); }), "(no error)") << "the index's lock is let go";
  }
}

TEST(BookOwner, OwnersInOneProcess) {
  Data_folder data;
  data.add_books({"A", "B"});
  Book_owner a(data.files, "A");
  EXPECT_TRUE(a.is_existing());
  EXPECT_EQ(a.get_folder(), data.folder / "1");
  // The lock also holds within one process: a second owner of the same book is refused just as one
  // in another process would be.
  EXPECT_EQ(error_of([&] { Book_owner(data.files, "A"); }), lock_text(data.folder / "1"));
  EXPECT_EQ(error_of([&] { data.files.delete_book("A"); }), lock_text(data.folder / "1"));
  EXPECT_EQ(error_of([&] { Book_owner(data.files, "C"); }), "Kunne ikke finde regnskabet \"C\"");
  // The refused deletion must leave both entries in the index.
  EXPECT_EQ(data.index().size(), 2u);

  // The index lock and every book at once.
  // A book in use is named, not its lock; still a lock failure to callers.
  EXPECT_EQ(error_of([&] { Book_index_lock all(data.files); }),
            "Regnskabet \"A\" er i brug: det er åbent i en anden kørende Kolvaro.");
  EXPECT_THROW(Book_index_lock all(data.files), Sentinel::lock_failed);
  // The failed attempt on all books had to let go of the index lock again, or this read would be
  // refused.
  EXPECT_EQ(error_of([&] { data.files.read_index_locked(); }), "(no error)") << "released on the way out";
  {
    // Moves the owner into a block that ends at once, which releases book A so that all the books
    // can be locked below.
    Book_owner released = std::move(a);
  }
  {
    Book_index_lock all(data.files);
    EXPECT_EQ(all.get_entries(), data.files.read_index());
    EXPECT_EQ(all.get_owners().size(), 2u);
    // The message names folder 2 and not index.csv, so it is the book's own lock, held by all,
    // that refuses.
    EXPECT_EQ(error_of([&] { Book_owner(data.files, "B", data.folder / "2", true); }), lock_text(data.folder / "2"));
    EXPECT_TRUE(std::filesystem::exists(data.folder / "~index.csv.lock"));
  }
  // Once the block ends, the index lock file and both book lock files are gone, while the books
  // stay.
  EXPECT_EQ(data.folder.names(), (std::set<std::string>{"1", "2", "index.csv", "index.csv.checksum"}));
}

TEST(BookOwner, DeleteBook) {
  Data_folder data;
  data.add_books({"A", "B"});
  // A file inside makes sure that deletion also removes a folder with content.
  write_bytes(data.folder / "1" / "posteringer.csv", "x");
  data.files.delete_book("A");
  EXPECT_EQ(data.index(), (std::vector<Book_index_entry>{{2, "B"}}));
  EXPECT_EQ(data.folder.names(), (std::set<std::string>{"2", "index.csv", "index.csv.checksum"}));

  const auto before = read_bytes(data.folder / "index.csv");
  // An unknown name is no exception to the caller: it gives one logged error and leaves the index
  // file byte for byte as it was.
  const auto log = testing::captured_log(logging::severity_level::error, [&] { data.files.delete_book("X"); });
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "remove_book_folder did not find X");
  EXPECT_EQ(read_bytes(data.folder / "index.csv"), before);
}

TEST(BookOwner, NeedsBackup) {
  // A null time leaves the label out of the metadata, which is not the same as setting it to an
  // empty text.
  struct Case {
    const char* name;
    const char* last_update;  // nullptr: absent
    const char* last_backup;  // nullptr: absent
    std::string answer;       // "ja", "nej" or the error
  };
  // A backup is needed when none is recorded or when the last update is later than it. 10:00:01
  // against 10:00:00 gives "ja", while equal times give "nej". A backup time that does not read
  // gives an error instead of either answer.
  const Case cases[] = {
      {"never backed up", "2024-03-01T10:00:00", nullptr, "ja"},
      {"backed up the same second", "2024-03-01T10:00:00", "2024-03-01T10:00:00", "nej"},
      {"backed up one second earlier", "2024-03-01T10:00:01", "2024-03-01T10:00:00", "ja"},
      {"backed up a year earlier", "2024-03-01T10:00:00", "2023-03-01T10:00:00", "ja"},
      {"backed up after the update", "2024-03-01T10:00:00", "2024-03-01T10:00:01", "nej"},
      {"backed up, never updated", nullptr, "2024-03-01T10:00:00", "nej"},
      {"a backup time that does not read", "2024-03-01T10:00:00", "i går", "'i går' ikke valid tid"},
  };
  for (const Case& c : cases) {
    Data_folder data;
    Book_owner owner = data.files.create_book_folder("Bog");
    owner.mark_existing();
    Metadata metadata;
    metadata.set(book_name_label, "Bog");
    metadata.set(created_label, "2024-01-01T09:00:00");
    if (c.last_update) metadata.set(last_update_label, c.last_update);
    if (c.last_backup) metadata.set(last_backup_label, c.last_backup);
    const Metadata written = save_metadata_file(metadata, owner.metadata_file_path());
    EXPECT_EQ(metadata_last_update(written), c.last_update ? c.last_update : "") << c.name;
    EXPECT_FALSE(metadata_lacks_book_name(written)) << c.name;
    // Compared with what save_metadata_file returned, not with the metadata handed to it.
    EXPECT_EQ(owner.read_metadata(), written) << c.name;
    std::string answer;
    try {
      answer = owner.needs_backup() ? "ja" : "nej";
    } catch (const std::exception& e) {
      answer = e.what();
    }
    EXPECT_EQ(answer, c.answer) << c.name;
  }

  Data_folder data;
  Book_owner owner = data.files.create_book_folder("Tom");
  // This new book has no metadata file yet, so the question fails instead of being answered. The
  // check covers the start of the message and leaves the reason after the colon open.
  EXPECT_TRUE(error_of([&] { owner.needs_backup(); }).starts_with("Fejl ved læsning af metadata fil \"" +
                                                                   owner.metadata_file_path().string() + "\": "));
  // A missing name and an empty one both count as lacking.
  EXPECT_TRUE(metadata_lacks_book_name(Metadata()));
  Metadata blank;
  blank.set(book_name_label, "");
  EXPECT_TRUE(metadata_lacks_book_name(blank));
}

// ---- A second running instance.

TEST(BookOwner, IndexLockAgainstAnotherProcess) {
  Data_folder data;
  data.add_books({"A"});
  {
    // Held for a while: the ten attempts outlast it.
    Helper_process other([&]() -> Helper_process::Holding { return std::shared_ptr<Sentinel>(data.files.lock_index()); },
                         std::chrono::milliseconds(350));
    // Everything below relies on the second process having the lock, so the test stops here if it
    // did not get it.
    ASSERT_TRUE(other.took());
    // A single attempt fails at once, which proves that the lock is held at this point. The read
    // after it tries again every 100 ms and gets through at about the fifth attempt, once the 350
    // ms are over.
    EXPECT_EQ(error_of([&] { Sentinel::lock(data.files.get_index_file(), 1); }), lock_text(data.folder / "index.csv"));
    EXPECT_EQ(data.files.read_index_locked(), (std::vector<Book_index_entry>{{1, "A"}}));
  }
  {
    // Held throughout: every operation that needs the index gives up after
    // its ten attempts, 100 ms apart.
    Helper_process other([&]() -> Helper_process::Holding { return std::shared_ptr<Sentinel>(data.files.lock_index()); });
    ASSERT_TRUE(other.took());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of([&] { data.files.get_book_names(); }), lock_text(data.folder / "index.csv"));
    // Ten attempts have nine waits of 100 ms between them, hence at least 900 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(error_of([&] { data.files.create_book_folder("B"); }), lock_text(data.folder / "index.csv"));
  }
  // The helper ended with its block, so the index can be read again, and the refused creation has
  // left no second name.
  EXPECT_EQ(data.files.get_book_names(), std::vector<std::string>{"A"});
}

TEST(BookOwner, BookLockAgainstAnotherProcess) {
  Data_folder data;
  data.add_books({"A", "B"});
  Helper_process other([&]() -> Helper_process::Holding { return std::make_shared<Book_owner>(data.files, "A"); });
  ASSERT_TRUE(other.took());
  // A book in use fails with one attempt, not after the index's ten.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of([&] { Book_owner(data.files, "A"); }), lock_text(data.folder / "1"));
  // The bound lies below the 900 ms that ten attempts would take, so trying again on a book's lock
  // would show here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
  EXPECT_EQ(error_of([&] { data.files.delete_book("A"); }), lock_text(data.folder / "1"));
  EXPECT_EQ(error_of([&] { Book_index_lock all(data.files); }),
            "Regnskabet \"A\" er i brug: det er åbent i en anden kørende Kolvaro.");
  // The locks are per book, so B can be opened while the other process has A.
  EXPECT_EQ(error_of([&] { Book_owner(data.files, "B"); }), "(no error)");
  EXPECT_TRUE(std::filesystem::exists(data.folder / "1"));

  // An instance that dies leaves its lock file, which blocks nobody.
  other.kill();
  // The killed process had no chance to remove its lock file. Taking the book below succeeds with
  // the file still there, so it is not the file's existence that makes the lock.
  EXPECT_TRUE(std::filesystem::exists(data.folder / "~1.lock"));
  Book_owner a(data.files, "A");
  EXPECT_TRUE(a.holds_lock());
}

}  // namespace
}  // namespace sarnik
