-- Each user's vault revision: a number the database raises by one for every change of one of the
-- user's box or entry rows, whoever makes it (a trade's move raises both users'). A device that
-- knows the revision its last read left, and how many changes its own requests made since, tells
-- from this one row whether anything else changed the account, without reading the vault.

create table public.vault_revisions (
  user_id uuid primary key references public.profiles (id) on delete cascade,
  revision bigint not null default 0
);

revoke all on public.vault_revisions from public, anon, authenticated;
alter table public.vault_revisions enable row level security;
-- Read by its own user only; written by the trigger alone.
grant select (user_id, revision) on public.vault_revisions to authenticated;
create policy vault_revisions_own on public.vault_revisions for select to authenticated
  using (user_id = (select auth.uid()));

create function private.bump_vault_revision(owner uuid) returns void
language sql security definer set search_path = '' as $$
  -- Not for a user whose profile is going (the rows leave by its cascade).
  insert into public.vault_revisions as v (user_id, revision)
    select owner, 1 where exists (select 1 from public.profiles p where p.id = owner)
  on conflict (user_id) do update set revision = v.revision + 1
$$;

create function private.vault_row_changed() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if tg_op <> 'INSERT' then
    perform private.bump_vault_revision(old.user_id);
  end if;
  if tg_op = 'INSERT' or (tg_op = 'UPDATE' and new.user_id is distinct from old.user_id) then
    perform private.bump_vault_revision(new.user_id);
  end if;
  return null;
end
$$;
revoke all on function private.bump_vault_revision(uuid), private.vault_row_changed() from public, anon, authenticated;

create trigger vault_boxes_revision after insert or update or delete on public.vault_boxes
  for each row execute function private.vault_row_changed();
create trigger vault_entries_revision after insert or update or delete on public.vault_entries
  for each row execute function private.vault_row_changed();
