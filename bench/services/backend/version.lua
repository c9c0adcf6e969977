-- wrk script: the version check every client sends before it joins or creates a room.
wrk.method = "POST"
wrk.body = "version=0.2.40"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
