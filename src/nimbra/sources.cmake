# Files of the remote configuration facade and client, compiled into tovrin_core.
