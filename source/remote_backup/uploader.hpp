#pragma once
// The remote backup's uploader. Books are packed into upload jobs on disk
// (upload_jobs.hpp) and sent to the backup server by one upload thread of the
// uploader's own, so the user-interface thread never waits on the network.
//
// What the main window uses, all on the user-interface thread:
//   Uploader uploader(user_files, parameters, general_settings);  // start-up code
//   if (!uploader.start()) ...               // window built: work folders, thread
//   uploader.add_books_requiring_upload();   // once, on a job thread, under a wait dialogue
//   uploader.add(owner, uuid2);              // a changed book is left, while `started`
//   uploader.take_problems();                // every 2 s: texts to show for 10 s each
//   uploader.conclude(); ... wait for `finished`; uploader.stop();   // exit
//   (or, the wait broken off: if (!uploader.stop_or_abandon()) end the
//   program without destroying the uploader)
// and purge_upload_data(user_files) before construction on --purge-upload-data.
//
// Threads: the flags stop, conclude and finished are atomics; `started` is
// read and written on the user-interface thread only. The mutex of `shared`
// guards only the server's host and port texts and the problem queue, and is
// never held across a wait, a file operation or a network call.
//
// Work folders under the user files' upload folder "up": jobs being built
// (t, each guarded by its own lock file there), queued (q), left over from
// elsewhere (w, sent first), uploaded (d) and handed back (dd); a job or
// entry the upload thread cannot use is moved to "fejl". Only the running
// instance that holds the upload authority (the lock file "~owner.lock")
// reads and cleans q, w, d and dd; any instance adds jobs, each by one rename
// of a whole job into q.
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kolvaro_engine/metadata.hpp"
#include "remote_backup/uploader_parameters.hpp"
#include "remote_backup/wake_semaphore.hpp"

namespace sarnik {

class Book_owner;
class Kolvaro_user_files;
class Sentinel;
class TLS_client;
struct General_settings;

class Uploader {
 public:
  using parameters = Uploader_parameters;

  // Thrown by the stop tests to abandon network work.
  class Job_was_stopped : public std::runtime_error {
   public:
    Job_was_stopped() : std::runtime_error("job stopped") {}
  };

  // Keeps references to all three. Fatal precondition failures (function
  // "Uploader") for an empty user agent ("!parameters.user_agent_string.empty()")
  // and one override without the other. A mistyped setting the user can mend
  // (Uploader_parameters::settings_problem) only keeps the remote backup off.
  // Touches nothing on disk.
  Uploader(Kolvaro_user_files& user_files, const Uploader_parameters& parameters,
           const General_settings& general_settings);
  Uploader(const Uploader&) = delete;
  Uploader& operator=(const Uploader&) = delete;
  // stop(), anything it raises swallowed.
  ~Uploader();

  // ---- The main window's interface (user-interface thread).

  // Whether the settings name a server and a handshake constant and hold no
  // mistyped setting (Uploader_parameters::can_find_server). Without them the
  // program keeps its remote backup switched off and never starts the
  // uploader, so nothing is queued and jobs already in q stay there.
  bool switched_on() const;
  // Uploader_parameters::settings_problem: the text to show the user once
  // when a mistyped setting keeps the remote backup off; empty otherwise.
  std::string settings_problem() const;
  // Creates the work folders that are missing and starts the upload thread:
  // true. False, logged, when no thread can be had (a process limit reached):
  // nothing runs then and `started` stays false, so the remote backup is off
  // until a later start. Precondition "!started" (fatal, function "start").
  // Throws create_work_folders' errors (the upload folder cannot be looked
  // into or made); nothing runs then either.
  bool start();
  // Asks the thread to send the jobs already queued when a session to the
  // server opens, and then to end; returns at once. Does nothing before start.
  void conclude();
  // Makes the thread end (interrupting network waits), joins it and releases
  // the upload authority. Does nothing when not started; never throws for
  // the thread's own failures (they are logged).
  void stop();
  // As stop(), but waits at most the parameters' abandon_wait for the thread
  // to end: true when it ended. False when it is still busy in a call that
  // never looks at the stop flag (a file system that hangs); it is then left
  // to run and left_running() turns true: the program must end without
  // destroying the uploader, whose destructor would wait for the thread.
  bool stop_or_abandon();
  bool left_running() const { return left_running_.load(); }

  // Queues one book: checks it as opening it checks it
  // (Book::check_existing_book), packs it into a job named `job_name` (its
  // last element; the book's state identifier, Metadata::uuid2) and renames
  // it into q whole, then removes older jobs of the same book still waiting
  // in q. A book that fails the check is not packed: it is logged and
  // becomes the problem text "Regnskabet '<name>' kan ikke
  // fjernsikkerhedskopieres:\n<reason>". A name that is no job name, a state
  // already queued or uploaded, or any other failure while packing is logged
  // and queues nothing, leaving no trace; a job folder a killed add left
  // under the same name is built anew. The job's lock is tried for up to
  // job_lock_attempts times (a clean-up may hold it a moment). When the
  // half-built job cannot be removed after a failure, that removal's failure
  // is logged beside the first and the first one is thrown for the caller to
  // tell (unless it is the book's, told already); nothing else throws. The
  // caller holds the book's lock through `owner`. Any thread, one at a time.
  void add(const Book_owner& owner, const std::filesystem::path& job_name);
  // Queues (add) every book of the index that needs a remote backup
  // (needs_upload) and is not queued or uploaded already. A book in use is
  // logged and skipped; a book that cannot be read or does not pass add's
  // check is logged, not queued, and becomes add's problem text. The index
  // is read once for the scan (Index_reading), and q listed once for the
  // older jobs its adds remove. Throws the index's errors,
  // also a failure of the index's lock met at a later book (held by another
  // running copy, or its lock file unusable), which ends the scan there.
  void add_books_requiring_upload();
  // Whether q (respectively d) holds an entry named by the last element of
  // `job_name`. Throws std::filesystem::filesystem_error "exists".
  bool is_queued(const std::filesystem::path& job_name) const;
  bool is_processed(const std::filesystem::path& job_name) const;

  // Appends a copy of `text` to the problem queue; any thread.
  void push_problem(const std::string& text);
  // The whole problem queue, oldest first, swapped out for an empty one.
  std::deque<std::string> take_problems();

  // True from start() until stop() has ended; user-interface thread only.
  bool started = false;
  // True while no thread body runs: before start, and once the thread has
  // ended by itself (conclude done, stop seen, or given up for this run).
  std::atomic<bool> finished{true};

  // ---- The upload thread's steps, public so that tests can take them one at
  // a time. Never call them while the thread runs.

  // The upload folder, then t, q, w, d, dd and "fejl", each only when no
  // entry of that name exists. Throws std::filesystem::filesystem_error
  // "exists" when one cannot be looked at (path_exists: no access, a disk
  // error) and "create_directory" (a file where a folder belongs among
  // others).
  void create_work_folders();
  // Removes what killed adds left in t: the folders whose lock nobody holds
  // and the lock files nobody holds whose folder is gone. Entries that vanish
  // meanwhile (its own released locks among them) are passed over; every
  // other failure is logged and the entry left. Never throws.
  void clean_orphaned_jobs();
  // Removes the folders of `folder` without a regular file "l". A folder
  // that cannot be removed, or a work folder that cannot be read, is logged
  // and left; never throws for the disk's sake.
  void clean_incomplete_jobs(const std::filesystem::path& folder);
  // Removes the temporaries that killed safe writes left inside q, w, d
  // and dd (the program's own naming form only). Never throws.
  void remove_work_temporaries();

  // Sets the server address (shared.target and shared.port, both or neither)
  // from the override pair or by looking it up over HTTPS, up to
  // lookup_attempts times in a row; every failure is logged
  // ("find_server_address: " and its text) and leaves the address empty.
  // Without a handshake constant, or with neither a lookup host nor an
  // override pair, it connects nowhere and logs that once per run. Throws only
  // Job_was_stopped, when a stop or a conclude is asked for during the lookup,
  // and Ca_file_error (tls_client.hpp), which no further try would mend.
  void find_server_address();
  // One processing pass: finds the address, then hands finished jobs back to
  // their books, picks jobs and sends them, one session each, waiting after
  // failures and while idle, telling the user of each kind of trouble once.
  // Returns on stop, or on conclude when no job is left or the server cannot
  // be reached. Throws Job_was_stopped (stop during the lookup), Ca_file_error
  // and the file-system errors of the work folders.
  void upload_processing();
  // Records each uploaded job in d in its book's master data (when the book
  // is free and still in the uploaded state) and deletes the job then;
  // other jobs move on to dd. A job that cannot be moved is logged and left
  // in d for a later pass. The index is read once for the pass
  // (Index_reading). Throws the file-system errors of reading d.
  void process_done_folder();
  // The first entry of w not passed over, or an empty path.
  std::filesystem::path unfinished_job();
  // The first job of q by name that was not uploaded in this run (jobs
  // whose state was are deleted), or an empty path. Reads each job's "m"
  // once while it waits in q.
  std::filesystem::path next_queued_job();
  // Sends the job over the session (upload_session.hpp), records the upload
  // time in its "m", moves it into d and notes its state in uploaded_uuids.
  // When the server answers the handshake wrongly, the rejection becomes a
  // problem text, the stop flag is set and it returns with the job left
  // where it was. Throws the session's and the job files' errors.
  void transfer(TLS_client& client, const std::filesystem::path& job);
  // Waits up to `seconds`, ending within one stop_poll_interval once stop or
  // conclude is asked for. Not shortened by `wake`.
  void killable_wait(std::chrono::duration<float> seconds);

  // ---- Shared between the threads.
  std::atomic<bool> stop_flag{false};
  std::atomic<bool> conclude_flag{false};
  // Released by add, conclude and stop; the idle thread and the thread
  // without authority wait on it.
  Wake_semaphore wake;
  struct Shared {
    std::mutex mutex;
    std::string target;  // upload server host; empty while unknown
    std::string port;
    std::deque<std::string> problems;
  };
  Shared shared;

  // The stop tests handed to the network code: the lookup gives up on stop or
  // conclude, a session only on stop (a transfer under way is finished), and
  // killable_wait ends on either.
  const std::function<void()> lookup_stop_test;
  const std::function<void()> session_stop_test;
  const std::function<bool()> wait_stop_test;

  // The states uploaded during this run; upload thread only.
  std::set<std::string> uploaded_uuids;

  // How many times add tries a job's lock, 100 ms apart.
  static constexpr int job_lock_attempts = 30;
  // How many names of "fejl" a job moved aside there is given before it is
  // passed over instead.
  static constexpr int fejl_name_attempts = 1000;

 private:
  void thread_main();
  bool have_authority() const;
  // The clean-ups of the work folders after a killed run; their failures are
  // logged and never end the thread.
  void clean_work_folders();
  // Tells the user once that the CA file cannot work (the remote backup is
  // then off for the run) and logs it with the file's name.
  void give_up_on_ca_file(const std::exception& error);
  // Moves a job folder to `to`, replacing an older job of the same name
  // there. Throws std::filesystem::filesystem_error "rename".
  void move_job(const std::filesystem::path& from, const std::filesystem::path& to);
  // Moves an entry of a work folder that is no usable job into "fejl", logs
  // it and queues "Problem ved fjernkopiering:\n" with the reason. An entry
  // that vanished meanwhile (an older job removed by add) is only logged;
  // one that cannot be moved is passed over. When "fejl" has no free name
  // for it (free_name_in_fejl fails), it is passed over too, and the problem
  // queued says why in Danish, with the system's reason and what to do.
  // Throws Job_was_stopped on a stop while a name is sought.
  void quarantine(const std::filesystem::path& entry, const std::string& fault);
  // The first name of "fejl", `name` itself or `name` with ".1", ".2" ...
  // appended, that no entry has (path_exists). Throws path_exists's
  // failure of a look at once, a Danish std::runtime_error once
  // fejl_name_attempts names are taken, and Job_was_stopped on a stop.
  std::filesystem::path free_name_in_fejl(const std::string& name);
  // Leaves a job where it is for the rest of the run, logged with `why`.
  void pass_over(const std::filesystem::path& job, const std::string& why);
  // A book as its jobs name it: "uuid1" and the book name.
  using Book_identity = std::pair<std::string, std::string>;
  // Removes the jobs in q, other than `job_name`, of the same book as
  // `metadata` (same "uuid1" and book name); logged as one line.
  void supersede_older_jobs(const std::string& job_name, const Metadata& metadata);
  // The names in q, other than `job_name`, of jobs of `book`, by name. q is
  // listed at each call, but only once in a start-up scan: the scan's later
  // calls go by what that listing found, kept up to date with the scan's own
  // adds and removals (scan_view). Under add_mutex. Throws the listing's
  // errors.
  std::vector<std::string> older_jobs(const std::string& job_name, const Book_identity& book);
  // The book of the job `name` in q, read from its "m" once and kept in
  // queued_books; none when its "m" does not read (the upload thread deals
  // with that job). Under add_mutex.
  std::optional<Book_identity> queued_book(const std::string& name);
  // The first usable job of w or q, with the unusable ones moved to "fejl";
  // one that cannot even be moved there is logged and passed over for the
  // rest of the run.
  std::filesystem::path pick_job();

  Kolvaro_user_files& user_files;
  // The program asks for no e-mail address, so every job's "bruger" is empty.
  const std::string user_email;
  // The upload folder "up" of the user files and, inside it, the lock target
  // of the upload authority and the work folders. Nothing is created on
  // construction.
  std::filesystem::path upload_folder;
  std::filesystem::path owner;
  std::filesystem::path t;
  std::filesystem::path q;
  std::filesystem::path w;
  std::filesystem::path d;
  std::filesystem::path dd;
  std::filesystem::path fejl;
  const General_settings& general_settings;  // its backup extension names the upload files
  const Uploader_parameters& settings;

  std::unique_ptr<Sentinel> authority;  // held upload authority; upload thread, then stop()
  std::thread worker;
  std::future<void> worker_result;
  std::atomic<bool> left_running_{false};

  // Upload thread only.
  bool offline_logged = false;
  std::map<std::string, Metadata> queued_jobs;  // "m" of the jobs seen in q, by job name
  std::set<std::filesystem::path> passed_over;  // jobs that could not be moved to "fejl"

  // add only: book identity ("uuid1", book name) of the jobs seen in q.
  std::mutex add_mutex;
  std::map<std::string, Book_identity> queued_books;
  // add only, under add_mutex: whether a start-up scan runs, and what it
  // knows of q once it has listed it: the jobs by book, and the names whose
  // "m" has not read yet.
  struct Scan_view {
    std::map<Book_identity, std::set<std::string>> jobs;
    std::set<std::string> unread;
  };
  bool scanning = false;
  std::optional<Scan_view> scan_view;
};

// Clears the remote-backup keys of every book ("Fjernkopieret" and
// "filnavn" emptied, "uuid3", "generation" and "fjernkopi generation"
// removed), so that each needs a remote backup again. A book in use is logged
// and left. The index is read once (Index_reading). Throws the index's and
// the master data's errors.
void purge_upload_data(Kolvaro_user_files& user_files);

}  // namespace sarnik
