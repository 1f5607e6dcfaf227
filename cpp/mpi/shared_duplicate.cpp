#include "mpi/shared_duplicate.hpp"

namespace sphercoef::mpi::detail {

namespace {

// A duplicate and its users, reachable from the caller's communicator (while
// that lives: `attached`) and from the duplicate itself.
struct Shared {
    MPI_Comm duplicate = MPI_COMM_NULL;
    MPI_Comm parent = MPI_COMM_NULL;
    int users = 0;
    bool attached = true;
};

// The caller's communicator is freed (or MPI finalized) while users remain:
// the duplicate stays theirs, and its last user no longer touches the
// parent.
int detach(MPI_Comm, int, void *shared, void *)
{
    static_cast<Shared *>(shared)->attached = false;
    return MPI_SUCCESS;
}

// A new attribute key, not copied to a communicator's duplicates, whose
// values go through `deleted` when they are deleted.
int new_key(MPI_Comm_delete_attr_function *deleted)
{
    int key = MPI_KEYVAL_INVALID;
    MPI_Comm_create_keyval(MPI_COMM_NULL_COPY_FN, deleted, &key, nullptr);
    return key;
}

// The attribute of a caller's communicator that holds its Shared.
int parent_key()
{
    static const int key = new_key(detach);
    return key;
}

// The attribute of a duplicate that holds its Shared.
int duplicate_key()
{
    static const int key = new_key(MPI_COMM_NULL_DELETE_FN);
    return key;
}

// The Shared that `comm` holds under `key`, or null.
Shared *shared_of(MPI_Comm comm, int key)
{
    void *value = nullptr;
    int found = 0;
    MPI_Comm_get_attr(comm, key, &value, &found);
    return found ? static_cast<Shared *>(value) : nullptr;
}

}  // namespace

MPI_Comm acquire_shared_duplicate(MPI_Comm comm)
{
    Shared *shared = shared_of(comm, parent_key());
    if (!shared) {
        shared = new Shared{MPI_COMM_NULL, comm};
        MPI_Comm_dup(comm, &shared->duplicate);
        MPI_Comm_set_attr(shared->duplicate, duplicate_key(), shared);
        MPI_Comm_set_attr(comm, parent_key(), shared);
    }
    ++shared->users;
    return shared->duplicate;
}

void release_shared_duplicate(MPI_Comm duplicate) noexcept
{
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (duplicate == MPI_COMM_NULL || finalized) return;
    Shared *shared = shared_of(duplicate, duplicate_key());
    if (!shared || --shared->users > 0) return;
    if (shared->attached) MPI_Comm_delete_attr(shared->parent, parent_key());
    MPI_Comm_free(&shared->duplicate);
    delete shared;
}

}  // namespace sphercoef::mpi::detail
