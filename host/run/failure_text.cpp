/*
 * Finds the words for an exception by throwing it again and letting the catch clauses sort it by
 * type.
 */
#include "host/run/failure_text.h"

#include <new>

std::string FailureText(std::exception_ptr failure)
{
    // Rethrowing a null pointer is undefined, so it is answered first.
    if (!failure)
        return "an unexpected failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is a std::exception too, so its clause has to stand first.
        return "not enough memory";
    } catch (const std::exception& e) {
        return std::string("an unexpected failure: ") + e.what();
    } catch (...) {
        return "an unexpected failure";
    }
}
