/*
 * Turns whatever exception an engine operation threw into an OperationError value by rethrowing it
 * and catching the most specific known type first. Helper API errors keep their kind, and only
 * server-side ones carry the HTTP status. Keyring errors split on whether the store was
 * unavailable.
 */
#include "Corvanelle/app/OperationError.h"

#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleHelperKit/client/HelperAPIError.h"
#include "CorvanelleHelperKit/platform/TokenStore.h"

namespace corvanelle {

// A HelperAPIError whose kind the switch does not list, or a thrown object that is no
// std::exception, leaves the catches and ends as Kind::other with "unknown error".
OperationError OperationError::from(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HelperAPIError& apiError) {
        switch (apiError.kind()) {
        case HelperAPIError::Kind::server:
        case HelperAPIError::Kind::crossOriginRedirect: // a redirect status the client refused
            return {Kind::server, apiError.status(), apiError.what()};
        case HelperAPIError::Kind::network:
            return {Kind::network, 0, apiError.what()};
        case HelperAPIError::Kind::invalidResponse:
            return {Kind::invalidResponse, 0, apiError.what()};
        }
    } catch (const TokenStoreError& storeError) {
        const bool missing = storeError.reason() == TokenStoreError::Reason::unavailable;
        return {missing ? Kind::noKeyring : Kind::keyring, 0, storeError.what()};
    } catch (const InstallerError& installerError) {
        return {Kind::installer, 0, installerError.what()};
    } catch (const std::exception& other) {
        return {Kind::other, 0, other.what()};
    } catch (...) {
    }
    return {Kind::other, 0, "unknown error"};
}

} // namespace corvanelle
