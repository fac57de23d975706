/* On the central server, IS_SYNCING marks one write as the synchronisation's (an upload), for the
   triggers that run before this one, as it does in a user's store: it is cleared here, so that the
   server's own later writes of the row (the laboratory's results, the prosecution flag) are not
   taken for the synchronisation's. Runs after SAMPLE_SET_TAKEN (position 5). */

SET TERM ^ ;

CREATE OR ALTER TRIGGER SAMPLE_SYNC_WRITTEN FOR SAMPLE
ACTIVE BEFORE INSERT OR UPDATE POSITION 20
AS
BEGIN
  NEW.IS_SYNCING = NULL;
END^

SET TERM ; ^
COMMIT;
