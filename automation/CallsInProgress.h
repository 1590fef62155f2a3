/*
 * CallsInProgress.h --
 *
 *	The objects of type T that an Invoke is running on, with the thread
 *	it runs on, so that an exit from inside calls can mark the calling
 *	thread's as never returning (the runtime's and the server package's
 *	AbandonCalls). Each thread's objects are called on it alone, but
 *	several threads run calls at once. The table is never freed, so that
 *	no static destruction order matters at exit. Needs no Tcl, so that
 *	the runtime can use it.
 */

#ifndef ZEMBA_CALLSINPROGRESS_H
#define ZEMBA_CALLSINPROGRESS_H

#include <map>
#include <mutex>
#include <thread>
#include <vector>

template <class T>
class CCallsInProgress {
public:
    /* The outermost Invoke on object begins, or has ended. */
    static void Enter(T *object) {
	std::lock_guard<std::mutex> lock(Mutex());
	Table()[object] = std::this_thread::get_id();
    }
    static void Leave(T *object) {
	std::lock_guard<std::mutex> lock(Mutex());
	Table().erase(object);
    }

    /* The objects with an Invoke running on the calling thread. */
    static std::vector<T *> OfThisThread() {
	std::vector<T *> objects;
	std::lock_guard<std::mutex> lock(Mutex());
	for (const auto &entry : Table()) {
	    if (entry.second == std::this_thread::get_id()) {
		objects.push_back(entry.first);
	    }
	}
	return objects;
    }

private:
    static std::mutex &Mutex() {
	static std::mutex *mutex = new std::mutex;
	return *mutex;
    }
    static std::map<T *, std::thread::id> &Table() {
	static auto *table = new std::map<T *, std::thread::id>;
	return *table;
    }
};

#endif /* ZEMBA_CALLSINPROGRESS_H */
