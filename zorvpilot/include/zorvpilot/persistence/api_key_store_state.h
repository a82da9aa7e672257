#pragma once
// Whether the sealed API keys of the agent databases can be opened: their data key lives in
// the system's key store, which may be missing or locked.

namespace zorv::pilot {

// True while the last read of a database's data key failed because the system's key store
// did not give it (sealed employee and session keys then read as absent); false once one was
// read again.
bool apiKeyDataKeyUnreadable();

} // namespace zorv::pilot
